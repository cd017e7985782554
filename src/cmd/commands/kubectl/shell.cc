// kubectl shell: a shell (or a command) whose kubectl sees one context only, through a private
// copy of the kubeconfig that is gone when the shell ends.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/kubectl/completion.h"
#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/commands/kubectl/picker_items.h"
#include "cmd/commands/kubectl/run_kubectl.h"
#include "cmd/utils/guarded_command.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "internal/types/kubeconfig.h"
#include "platform/dumpable.h"
#include "platform/escape.h"
#include "platform/foreground.h"
#include "platform/guarded_dir.h"
#include "platform/process.h"

namespace qov::cmd::kubectl {
namespace {

constexpr char kContextVariable[] = "qov_KUBE_SHELL";
constexpr char kNamespaceFlag[] = "namespace";
constexpr char kFileName[] = "config";

// What kubectl said on failing, on one line.
std::string Complaint(const platform::ProcessResult& result) {
  std::string text = result.err;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.empty() ? result.status.Describe() : text;
}

[[noreturn]] void NoSuchContextOrEnd(const std::string& context) {
  Fatal("Context " + platform::DoubleQuoted(context) + " does not exist in " +
        types::KubeConfigPath());
}

// The kubeconfig that holds only `context`, its credentials inlined, as kubectl makes it from
// every file of KUBECONFIG. An empty name would give the current context, so it is none.
std::string MinifiedOrEnd(const std::string& context) {
  if (context.empty()) NoSuchContextOrEnd(context);
  platform::ProcessResult view =
      RunKubectl({"config", "view", "--minify", "--flatten", "--context=" + context});
  if (view.status.ok()) return std::move(view.out);
  // Asked only now, so that the run that works asks kubectl once.
  platform::ProcessResult names = ListContexts();
  if (names.status.ok()) {
    std::vector<std::string> known = OutputLines(names.out);
    if (std::ranges::find(known, context) == known.end()) NoSuchContextOrEnd(context);
  }
  Fatal("Cannot read the context " + platform::DoubleQuoted(context) + ": " + Complaint(view));
}

}  // namespace

void KubectlShell(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "shell CONTEXT [-- COMMAND...]";
  c->short_help = "Start a shell whose kubectl sees one context only";
  c->long_help =
      "Start $SHELL (or COMMAND) with KUBECONFIG naming a private kubeconfig that holds only "
      "CONTEXT, made by kubectl config view --minify --flatten (so a KUBECONFIG list of files "
      "works too), with NAMESPACE as its namespace when -n gives one. Your kubeconfig never "
      "changes: kubectl, qov kubectl usecontext and setns inside change only the private copy. "
      "qov_KUBE_SHELL holds the context's name, for a prompt. The copy is a file of mode 0600 in "
      "a private directory (in memory where the system offers it), removed when the shell ends, "
      "however it ends, and also when qov itself is killed. The shell gets the terminal and its "
      "signals as if it had been started directly (a signal sent to qov is passed on), and qov "
      "ends as it ended: with its exit status, or killed by the same signal (without a core "
      "file). A context that does not exist and a namespace holding \"/\" are refused before "
      "anything starts.";
  c->example =
      "  qov kubectl shell prod -n web\n"
      "  qov kubectl shell staging -- kubectl get pods";
  c->args = cli::MinimumNArgs(1);
  c->Flags().String(kNamespaceFlag, "n", "", "Set this namespace in the private kubeconfig");
  c->complete_args = CompleteShellContexts;
  c->RegisterFlagCompletion(kNamespaceFlag, CompleteContextNamespaces);
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    const std::string& context = args[0];
    const std::string ns = GetStringFlag(cmd, kNamespaceFlag, "");
    if (ns.find('/') != std::string::npos) {
      Fatal("Invalid namespace " + platform::DoubleQuoted(ns) +
            ": a namespace name holds no \"/\"");
    }
    // Started before the kubeconfig's credentials are read, since the guardian is a copy of this
    // process; it removes the directory even when qov is killed outright.
    auto dir = platform::GuardedDirectory::Start(platform::ChooseDirectoryBase().path, "qov-kube-");
    if (!dir) Fatal("Cannot create the directory for the kubeconfig: " + dir.error());
    platform::MakeNonDumpable();
    std::string minified = MinifiedOrEnd(context);
    // Catches the signals from here on, so that the directory is removed on every path.
    platform::ForegroundChild child;
    auto path = dir->Create();
    if (!path) Fatal("Cannot create the directory for the kubeconfig: " + path.error());
    auto written = dir->WriteNewFile(kFileName, minified);
    explicit_bzero(minified.data(), minified.size());
    const std::string file = *path + "/" + kFileName;
    auto end_run = [&](std::string_view message) {
      (void)dir->Remove();
      Fatal(message);
    };
    if (!written) end_run("Cannot write the kubeconfig: " + written.error());
    if (!ns.empty()) {
      platform::ProcessResult set = RunKubectl(
          {"--kubeconfig", file, "config", "set-context", "--current", "--namespace=" + ns});
      if (!set.status.ok()) {
        end_run("Cannot set the namespace " + platform::DoubleQuoted(ns) + ": " + Complaint(set));
      }
    }
    setenv("KUBECONFIG", file.c_str(), 1);
    setenv(kContextVariable, context.c_str(), 1);
    // A context named after "--" ("-- -ctx -- COMMAND") leaves the second "--" among the words.
    auto command = args.begin() + 1;
    if (command != args.end() && *command == "--") ++command;
    std::vector<std::string> argv(command, args.end());
    if (argv.empty()) {
      const char* shell = getenv("SHELL");
      argv.emplace_back(shell != nullptr && *shell != '\0' ? shell : "/bin/sh");
    }
    EndAs(RunThenRemove(child, argv, *dir, "the kubeconfig is"));
  };
}

}  // namespace qov::cmd::kubectl
