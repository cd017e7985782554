// Test support: bash, zsh and fish started in tmux the way a user has them, with the completion
// script that qov writes loaded, and a `qov` on their PATH that answers completion requests
// with the built program and writes down the words of any other run.
#ifndef QOV_TESTS_E2E_INTERACTIVE_SHELL_H_
#define QOV_TESTS_E2E_INTERACTIVE_SHELL_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "testing/sandbox.h"
#include "testing/tmux_session.h"

namespace qov::testing {

struct InteractiveShell {
  std::string name;
  std::vector<std::string> argv;
  std::string setup;  // typed first: loads ./qov.<name> and sets the prompt to "$ "
};

// Autosuggestions in fish would show a completion before Tab is pressed.
inline const std::vector<InteractiveShell>& InteractiveShells() {
  static const std::vector<InteractiveShell> shells = {
      {"bash", {"bash", "--noprofile", "--norc", "-i"}, "PS1='$ '; source ./qov.bash"},
      {"zsh",
       {"zsh", "-f", "-i"},
       "autoload -U compinit && compinit -u -D && source ./qov.zsh; PS1='$ '"},
      {"fish",
       {"fish", "--no-config", "-i"},
       "source ./qov.fish; set -g fish_autosuggestion_enabled 0; "
       "function fish_prompt; echo -n '$ '; end"},
  };
  return shells;
}

// A parameter's name in test output.
inline void PrintTo(const InteractiveShell& shell, std::ostream* out) { *out << shell.name; }

// Starts the shell in the sandbox's directory with the sandbox's environment, once its setup has
// run. A run of `qov` other than a completion request replaces `args_file` with its words, each
// as [word]. Null, with the failure added to the test, when the shell is missing or never gets
// ready.
inline std::unique_ptr<TmuxSession> StartCompletingShell(Sandbox& sb, const InteractiveShell& shell,
                                                         const std::string& args_file, int columns,
                                                         int rows) {
  if (!std::filesystem::exists("/usr/bin/" + shell.name) &&
      !std::filesystem::exists("/bin/" + shell.name)) {
    ADD_FAILURE() << shell.name << " is not installed (scripts/deps.sh installs it)";
    return nullptr;
  }
  auto script = sb.Run({"completion", shell.name});
  if (script.status != 0) {
    ADD_FAILURE() << "qov completion " << shell.name << ": " << script.err;
    return nullptr;
  }
  WriteFile(sb.Path("qov." + shell.name), script.out);
  const std::string args = platform::ShellQuote(args_file);
  sb.AddStub("qov", "#!/bin/sh\n[ \"$1\" = __complete ] && exec " +
                        platform::ShellQuote(QovBinary()) + " \"$@\"\nprintf '[%s]' \"$@\" > " +
                        args + ".part && mv " + args + ".part " + args + "\n");
  auto env = sb.env();
  env["PWD"] = sb.dir().path();
  std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\"", sb.dir().path()};
  argv.insert(argv.end(), shell.argv.begin(), shell.argv.end());
  auto session = std::make_unique<TmuxSession>(argv, env, columns, rows);
  session->Type(shell.setup + "; echo RE''ADY");
  session->Keys({"Enter"});
  if (!session->WaitFor("READY")) {
    ADD_FAILURE() << shell.name << " did not get ready\n" << session->Capture();
    return nullptr;
  }
  return session;
}

}  // namespace qov::testing

#endif  // QOV_TESTS_E2E_INTERACTIVE_SHELL_H_
