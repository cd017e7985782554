#include <string>
#include <vector>

#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/commands/kubectl/picker_items.h"
#include "cmd/utils/process.h"
#include "cmd/utils/report.h"
#include "internal/types/kubeconfig.h"
#include "platform/output.h"
#include "platform/shell.h"
#include "platform/tui/application.h"
#include "platform/tui/list.h"

namespace qov::cmd::kubectl {
namespace {

// Shows the items and, when one is chosen, runs `tmpl` with its name quoted as one shell word
// in the slot, so that blanks, quotes, '$' and '%' in the name reach kubectl unchanged.
void RunPicker(const std::vector<PickerItem>& items, std::string_view tmpl) {
  platform::tui::Application app;
  platform::tui::List list;
  for (const PickerItem& item : items) {
    list.AddItem(item.main_text, item.secondary_text, 0,
                 [&app, tmpl, word = platform::ShellQuote(item.main_text)] {
                   // kubectl's output and a failure message stay on the normal screen.
                   app.Suspend([&] {
                     RunBash(tmpl, {word});
                     app.Stop();
                   });
                 });
  }
  list.AddItem("Exit", "Press to exit", U'q', [&app] { app.Stop(); });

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
    "(best matches first); Backspace widens it, Esc shows every entry again.";

}  // namespace

void KubectlChooseContext(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "context";
  c->aliases = {"ctx", "c"};
  c->short_help = "Choose a kubeconfig context";
  c->example = "  qov kubectl context";
  c->long_help = std::string(
                     "Choose the current context from a full-screen list of the "
                     "kubeconfig's contexts. ") +
                 kListKeys;
  c->run = [](cli::Command&, const cli::Args&) {
    auto config = types::TryGetKubeConfig();
    if (!config) {
      FailOnStdout("Error reading kubeconfig: " + config.error().message + "\n");
    }
    RunPicker(ContextItems(*config), "kubectl config use-context %s");
  };
}

void KubectlChooseNamespace(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "namespace";
  c->aliases = {"ns", "n"};
  c->short_help = "Choose a kubeconfig namespace";
  c->example = "  qov kubectl namespace";
  c->long_help = std::string(
                     "Choose the current context's namespace from a full-screen list of "
                     "the namespaces kubectl reports. ") +
                 kListKeys;
  c->run = [](cli::Command&, const cli::Args&) {
    BashOutput output = RunBashReturn("kubectl get namespaces -o name");
    if (!output.status) {
      FailOnStdout("Error getting namespaces: " + output.status.error() + "\n");
    }
    std::vector<PickerItem> items;
    for (std::string& name : NamespaceNames(output.out)) items.push_back({std::move(name), ""});
    RunPicker(items, "kubectl config set-context --current --namespace %s");
  };
}

}  // namespace qov::cmd::kubectl
