// secenv exec: runs a command with the environment's variables and files.
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmd/commands/secenv/common.h"
#include "cmd/commands/secenv/mask.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/utils/guarded_command.h"
#include "cmd/utils/report.h"
#include "platform/foreground.h"
#include "platform/guarded_dir.h"
#include "platform/log.h"
#include "platform/output.h"

namespace qov::cmd::secenv {
namespace {

// Set after the stored variables have been added, so a stored variable of this name cannot hide
// the real directory from the command.
constexpr char kDirVariable[] = "qov_SECENV_DIR";

}  // namespace

// The steps of the run depend on their order: the guardian starts first, then the secrets are
// loaded and the file names checked, then signals are caught, the directory is created and filled,
// qov's own environment is extended, the optional mask is attached, and the command runs. Once the
// directory exists, a step that fails removes it before Fatal ends the run.
void ExecEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "exec -- COMMAND [ARGS...]";
  c->short_help = "Run a command with the environment's variables and files";
  c->long_help =
      "Run COMMAND with the secure environment's variables added to its environment; a "
      "variable of the same name in the calling environment is overridden. qov's own flags "
      "stand before COMMAND: from COMMAND on, every word goes to it as typed, flags and \"--\" "
      "included, so the \"--\" before COMMAND may be left out. The environment's files are "
      "written into a fresh private directory (mode 0700, in memory where the system offers "
      "it), whose path the command finds in qov_SECENV_DIR; the directory is removed when the "
      "command ends, however it ends, and also when qov itself is killed. The command gets the "
      "terminal and its signals as if it had been started directly (a signal sent to qov is "
      "passed on), and qov ends as it ended: with its exit status, or killed by the same signal "
      "(without a core file). A command that cannot be started ends qov as it ends a shell: 127 "
      "when nothing of that name exists, 126 otherwise; a script without \"#!\" runs with "
      "/bin/sh.\n\n"
      "With --mask, what the command writes to its standard output and error goes through "
      "pipes (so it sees no terminal there; its input stays the terminal) and every value of "
      "the environment's variables of at least 4 bytes in it is shown as \"***\", also where "
      "a value is written in pieces; values that overlap one another in the output are shown "
      "as one \"***\". Whatever cannot be the start of a value is passed on as soon as it is "
      "written, so a prompt shows at once. Signals and the exit status are as without it; qov ends "
      "once the "
      "command has ended and the streams are closed, so what it leaves running in the "
      "background is hidden too.";
  c->example =
      "  qov secenv exec -e dev -- sh -c 'kubectl --kubeconfig \"$qov_SECENV_DIR/kubeconfig\" get "
      "pods'\n"
      "  qov secenv exec -e dev --mask -- ./deploy.sh --verbose";
  c->Flags().Bool("mask", "m", false,
                  "Show the variables' values in the command's output as \"***\" (the output "
                  "then goes through pipes)");
  c->args = cli::MinimumNArgs(1);
  // Without this, words meant for the command, such as the -c in `exec sh -c 'ls'`, would be read
  // as qov's own flags.
  c->flags_end_at_first_arg = true;
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // Started before any secret is read, since the guardian is a copy of this process; it
    // removes the directory even when qov is killed outright.
    platform::DirectoryBase base = platform::ChooseDirectoryBase();
    auto dir = platform::GuardedDirectory::Start(base.path, "qov-secenv-");
    if (!dir) Fatal("Cannot create the directory for the files: " + dir.error());
    LoadExistingOrEnd(env);
    // Files may be absent or present but empty. Both count as having none, which skips the name
    // check, the warning and the writing.
    const bool has_files = env.Files && !env.Files->empty();
    // The names are checked before the directory is created, so one bad name ends the run with
    // none of the files written.
    if (has_files) {
      // Stored by another tool, or changed in the store: a name must still be one file's.
      for (const auto& [name, item] : *env.Files) {
        if (!ValidFileName(name))
          Fatal(InvalidFileName(name) + " in secure environment " + Quoted(env.Name));
      }
      if (!base.in_memory) {
        Warn("Warning: no memory-backed directory is available; the files go to " + base.path +
             " and are removed when the command ends");
      }
    }
    // Catches the signals from here on, so that the directory is removed on every path.
    platform::ForegroundChild child;
    // Needed without files too, since qov_SECENV_DIR is set for the command in either case.
    auto path = dir->Create();
    if (!path) Fatal("Cannot create the directory for the files: " + path.error());
    if (has_files) {
      for (const auto& [name, item] : *env.Files) {
        // A file stored without data is written as an empty one. When a write fails, files written
        // before it are still in the directory, so it is removed before Fatal; the result of that
        // removal is dropped, because the write error is the one to report.
        if (auto written = dir->WriteNewFile(name, item.Data.value_or("")); !written) {
          (void)dir->Remove();
          Fatal("Cannot write the file " + Quoted(name) + ": " + written.error());
        }
      }
    }
    // The variables go into qov's own environment, which the command then inherits. The last
    // argument of setenv, 1, overwrites what the caller had: with FOO=a in the shell and FOO=b
    // stored, the command sees FOO=b.
    if (env.Vars) {
      for (const auto& [name, item] : *env.Vars) {
        // Names written by other tools may not be names an environment can hold.
        if (setenv(name.c_str(), item.Data.value_or("").c_str(), 1) != 0) {
          // setenv refuses an empty name or one with "=" in it, such as A=B. That one variable is
          // skipped and the run goes on with the rest.
          Warn("Warning: variable " + Quoted(name) +
               " is left out: it is not a valid environment variable name");
        }
      }
    }
    setenv(kDirVariable, path->c_str(), 1);
    platform::RunOptions options;
    // Declared outside the if because the readers that Attach puts into `options` point back into
    // the mask: it has to stay alive, at the same address, until RunThenRemove returns. Being
    // neither copyable nor movable, it is built in place with emplace.
    std::optional<OutputMask> mask;
    if (cmd.LookupFlag("mask")->GetBool()) {
      std::vector<std::string> values;
      if (env.Vars) {
        // A variable without data gives an empty string, which the mask drops as shorter than
        // kMinMaskedLength. A variable that setenv refused above is hidden as well; the contents
        // of files are not.
        for (const auto& [name, item] : *env.Vars) values.push_back(item.Data.value_or(""));
      }
      mask.emplace(values);
      if (auto attached = mask->Attach(options); !attached) {
        (void)dir->Remove();
        Fatal("Cannot hide the values in the output: " + attached.error());
      }
    }
    // `options` is moved since with --mask it owns the write ends of the pipes.
    platform::ProcessStatus status =
        RunThenRemove(child, args, *dir, "the files are", std::move(options));
    EndAs(status);
  };
}

}  // namespace qov::cmd::secenv
