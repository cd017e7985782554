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

// The opt-in of both pickers: open on the current entry, marked.
constexpr char kCurrentFlag[] = "current";

// Shows the items, and, when one is chosen, hands its name to `choose` (which quotes it for
// kubectl) while the list still holds the terminal. With `current`, the list opens on the first
// item named so and marks it.
void RunPickerOrEnd(const std::vector<PickerItem>& items, const std::string& current,
                    const std::function<platform::ProcessStatus(const std::string&)>& choose) {
  platform::tui::Application app;
  platform::tui::List list;
  int highlight = -1;
  for (const PickerItem& item : items) {
    list.AddItem(item.main_text, item.secondary_text, 0, [&app, &choose, &item] {
      platform::ProcessStatus status = choose(item.main_text);
      // The failure message goes to the normal screen, which the list gives back first.
      if (!status.ok()) app.Suspend([&] { FailCommandLine(status); });
      app.Stop();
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

// The current entry when the user asked to open on it, otherwise nothing.
std::string OpenOn(const cli::Command& command, const std::string& current) {
  return command.LookupFlag(kCurrentFlag)->GetBool() ? current : std::string();
}

// How to use the list, for both pickers' help.
constexpr char kListKeys[] =
    "Words after the command are ignored. Move with the arrow keys, j/k, Tab, g/G, "
    "PageUp/PageDown or the mouse wheel; Enter or a click chooses, q leaves. Type to filter: / "
    "or a printable key that means nothing to the list opens a filter line that keeps the "
    "entries whose name or description holds the typed characters in order (best matches "
    "first); the list's keys (j, k, g, G, q) keep their meaning there, Backspace widens the "
    "filter and Esc shows every entry again. The list opens on its first entry and marks none; "
    "--current opens "
    "it on the current one, marked with *.";

}  // namespace

void KubectlChooseContext(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "context";
  c->aliases = {"ctx", "c"};
  c->short_help = "Choose a kubeconfig context";
  c->long_help = LongHelp(*c, "",
                          std::string("The current context is chosen from a full-screen list of "
                                      "the kubeconfig's contexts. ") +
                              kListKeys);
  c->example =
      "  qov kubectl context\n"
      "  qov kubectl context --current";
  c->Flags().Bool(kCurrentFlag, "", false,
                  "Open the list on the current context and mark it with *");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    auto config = types::TryGetKubeConfig();
    if (!config) {
      FailOnStdout("Error reading kubeconfig: " + config.error().message + "\n");
    }
    const KubeState before = StateOf(*config);
    RunPickerOrEnd(ContextItems(*config), OpenOn(cmd, before.context),
                   [&](const std::string& name) { return SwitchContextOrEnd(name, before); });
  };
}

void KubectlChooseNamespace(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "namespace";
  c->aliases = {"ns", "n"};
  c->short_help = "Choose a kubeconfig namespace";
  c->long_help = LongHelp(*c, "",
                          std::string("The current context's namespace is chosen from a "
                                      "full-screen list of the namespaces kubectl reports. ") +
                              kListKeys);
  c->example =
      "  qov kubectl namespace\n"
      "  qov kubectl namespace --current";
  c->Flags().Bool(kCurrentFlag, "", false,
                  "Open the list on the current namespace and mark it with *");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    const KubeState before = CurrentState();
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
    RunPickerOrEnd(items, OpenOn(cmd, before.ns),
                   [&](const std::string& name) { return SwitchNamespaceOrEnd(name, before); });
  };
}

}  // namespace qov::cmd::kubectl
