// A list on the terminal for the widget's tests: list_demo [--mouse] [--exit-in-action N]
// [--keep-open] MAIN SECONDARY [MAIN SECONDARY ...]. Adds the "Exit" item with the shortcut q,
// prints what was chosen once the list has closed, and exits 2 when the terminal cannot be used.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tui/application.h"
#include "platform/tui/list.h"

using qov::platform::tui::Application;
using qov::platform::tui::List;

int main(int argc, char** argv) {
  bool mouse = false;
  bool keep_open = false;
  int exit_in_action = -1;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--mouse") {
      mouse = true;
    } else if (arg == "--keep-open") {
      keep_open = true;
    } else if (arg == "--exit-in-action" && i + 1 < argc) {
      exit_in_action = std::atoi(argv[++i]);
    } else {
      words.push_back(arg);
    }
  }

  Application app;
  List list;
  std::vector<std::string> chosen;
  for (size_t i = 0; i + 1 < words.size(); i += 2) {
    std::string name = words[i];
    list.AddItem(words[i], words[i + 1], 0, [&, name] {
      chosen.push_back(name);
      if (exit_in_action >= 0) {
        app.Suspend([&] {
          std::printf("action for %s failed\n", name.c_str());
          std::exit(exit_in_action);
        });
      } else if (!keep_open) {
        app.Stop();
      }
    });
  }
  list.AddItem("Exit", "Press to exit", U'q', [&] { app.Stop(); });

  auto result = app.SetRoot(&list).EnableMouse(mouse).Run();
  if (!result) {
    std::fprintf(stderr, "cannot show the list: %s\n", result.error().c_str());
    return 2;
  }
  std::printf("chosen:");
  for (const auto& name : chosen) std::printf(" [%s]", name.c_str());
  std::printf("\n");
  return 0;
}
