#include <functional>
#include <string>
#include <vector>

#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/commands/kubectl/picker_items.h"
#include "cmd/commands/kubectl/switch.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/process.h"
#include "cmd/utils/report.h"
#include "internal/types/kubeconfig.h"
#include "platform/output.h"
#include "platform/shell.h"
#include "platform/tui/application.h"
#include "platform/tui/list.h"

namespace qov::cmd::kubectl {
namespace {

// Shows the items, the highlight on the first one named `current`, which is marked, and, when
// one is chosen, hands its name to `choose` (which quotes it for kubectl).
void RunPicker(const std::vector<PickerItem>& items, const std::string& current,
               const std::function<void(const std::string&)>& choose) {
  platform::tui::Application app;
  platform::tui::List list;
  int highlight = -1;
  for (const PickerItem& item : items) {
    list.AddItem(item.main_text, item.secondary_text, 0, [&app, &choose, &item] {
      // kubectl's output and a failure message stay on the normal screen.
      app.Suspend([&] {
        choose(item.main_text);
        app.Stop();
      });
    });
    if (!current.empty() && item.main_text == current) {
      list.MarkItem(list.item_count() - 1);
      if (highlight < 0) highlight = list.item_count() - 1;
    }
  }
  list.AddItem("Exit", "Press to exit", U'q', [&app] { app.Stop(); });
  if (highlight >= 0) list.SetCurrentItem(highlight);

  auto result = app.SetRoot(&list).EnableMouse(true).Run();
  if (!result) {
    FailOnStderr("Error showing the list: " + result.error() + "\n");
  }
}

// How to use the list, for both pickers' help.
constexpr char kListKeys[] =
    "Move with the arrow keys, j/k, Tab, g/G, PageUp/PageDown or the mouse wheel; Enter or a "
    "click chooses, q leaves. Type to filter: / or any other printable key opens a filter line "
    "that keeps the entries whose name or description holds the typed characters in order "
    "(best matches first); Backspace widens it, Esc shows every entry again. The list opens on "
    "the current entry, marked with *.";

}  // namespace

void KubectlChooseContext(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "context";
  c->aliases = {"ctx", "c"};
  c->short_help = "Choose a kubeconfig context";
  c->example = "  qov kubectl context";
  c->long_help = LongHelp(*c, "",
                          std::string("The current context is chosen from a full-screen list of "
                                      "the kubeconfig's contexts; - goes back to the previous "
                                      "context instead. ") +
                              kListKeys);
  c->example =
      "  qov kubectl context\n"
      "  qov kubectl context -";
  c->run = [](cli::Command&, const cli::Args& args) {
    if (!args.empty() && args[0] == kPrevious) return UseContext(kPrevious, CurrentState());
    auto config = types::TryGetKubeConfig();
    if (!config) {
      FailOnStdout("Error reading kubeconfig: " + config.error().message + "\n");
    }
    const KubeState before = StateOf(*config);
    RunPicker(ContextItems(*config), before.context,
              [&](const std::string& name) { SwitchContext(name, before); });
  };
}

void KubectlChooseNamespace(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "namespace";
  c->aliases = {"ns", "n"};
  c->short_help = "Choose a kubeconfig namespace";
  c->example = "  qov kubectl namespace";
  c->long_help = LongHelp(*c, "",
                          std::string("The current context's namespace is chosen from a "
                                      "full-screen list of the namespaces kubectl reports; - goes "
                                      "back to the previous namespace instead. ") +
                              kListKeys);
  c->example =
      "  qov kubectl namespace\n"
      "  qov kubectl namespace -";
  c->run = [](cli::Command&, const cli::Args& args) {
    const KubeState before = CurrentState();
    if (!args.empty() && args[0] == kPrevious) return UseNamespace(kPrevious, before);
    BashOutput output = RunBashReturn("kubectl get namespaces -o name");
    // kubectl's own message says why ("connection refused"): it follows our line.
    if (!output.status) {
      platform::Out() << "Error getting namespaces: " << output.status.error() << "\n";
      std::string reason = std::move(output.err);
      if (!reason.empty() && reason.back() != '\n') reason += '\n';
      FailOnStderr(reason);
    }
    std::vector<PickerItem> items;
    for (std::string& name : NamespaceNames(output.out)) items.push_back({std::move(name), ""});
    RunPicker(items, before.ns, [&](const std::string& name) { SwitchNamespace(name, before); });
  };
}

}  // namespace qov::cmd::kubectl
