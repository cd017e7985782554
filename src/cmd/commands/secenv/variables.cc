// secenv set, unset and get: the environment's variables.
#include <unistd.h>

#include <cstring>
#include <string>

#include "cmd/commands/secenv/common.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/utils/report.h"
#include "platform/byte_source.h"
#include "platform/output.h"
#include "platform/terminal.h"

namespace qov::cmd::secenv {
namespace {

// Asks on the terminal with echo off; the prompt goes to stderr so that stdout stays clean.
std::string AskHiddenOrEnd(const std::string& prompt) {
  // The prompt has no line end, so it is flushed by hand to be on screen before the read blocks.
  platform::Err() << prompt << platform::flush;
  auto line = platform::ReadHiddenLine(STDIN_FILENO);
  // With echo off the user's Enter does not show, so the line end is written here, and before the
  // error check, so that an error message starts on its own line too.
  platform::Err() << "\n";
  // The dereference after this relies on Fatal not returning.
  if (!line) Fatal("Error reading the value: " + line.error());
  return *line;
}

// The value: typed twice on a terminal, or all of standard input.
std::string ReadValueOrEnd(const std::string& name, bool keep_newline) {
  // keep_newline matters only for the piped branch; a typed line is returned as it was read.
  if (platform::IsTerminal(STDIN_FILENO)) {
    std::string value = AskHiddenOrEnd("Value of " + name + ": ");
    if (AskHiddenOrEnd("Value of " + name + " again: ") != value) {
      Fatal("The two values of " + name + " differ: nothing was stored");
    }
    return value;
  }
  // One byte of slack for the line end that is dropped, one more to tell a value too long.
  platform::FdSource input(STDIN_FILENO, "standard input");
  // With a limit of N bytes, a value of N plus its newline is N+1 bytes read and N after the drop,
  // which fits; N+1 plus a newline is N+2 read and still N+1 afterwards, so it shows as too long.
  platform::BoundedSource bounded(input, kMaxSecretSize + 2);
  std::string value;
  if (!platform::ReadAll(bounded, value)) {
    Fatal(std::string("Error reading the value: ") + std::strerror(input.last_error()));
  }
  // Drops one newline at most: "a\n\n" becomes "a\n", and "a\r\n" keeps its "\r". Empty input
  // stays empty.
  if (!keep_newline && value.ends_with('\n')) value.pop_back();
  return value;
}

// ValueProblem's text is set in the middle of the sentence, so it has to read as a predicate that
// follows "The value of NAME".
void CheckValueOrEnd(const std::string& name, const std::string& value) {
  if (auto problem = ValueProblem(value)) {
    Fatal("The value of " + name + " " + *problem + ": nothing was stored");
  }
}

}  // namespace

void SetVar(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "set NAME";
  c->short_help = "Store a variable, its value read from the terminal or standard input";
  c->long_help =
      "Store a variable in the secure environment, creating the environment if needed.\n\n"
      "On a terminal the value is asked for twice with echo off; otherwise it is all of "
      "standard input, a single trailing newline dropped. It is never taken from the command "
      "line, where it would end up in the shell's history and in every process listing. A "
      "value holds at most 16384 bytes and no NUL byte. " +
      std::string(kKeyringLimitNote);
  c->example = "  printf %s \"$TOKEN\" | qov secenv set -e dev API_TOKEN";
  c->args = cli::ExactArgs(1);
  c->Flags().String("description", "d", "", "Set a description for the variable");
  c->Flags().Bool("keep-newline", "", false, "Keep a trailing newline read from standard input");
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    const std::string& name = args[0];
    // The name is checked before the value is read, so nobody types a secret twice only to have
    // the name refused.
    CheckVariableNameOrEnd(name);
    std::string value = ReadValueOrEnd(name, cmd.LookupFlag("keep-newline")->GetBool());
    CheckValueOrEnd(name, value);
    StoreItemOrEnd(cmd, env, kVariables, name, value);
  };
}

void UnsetVar(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "unset NAME";
  c->short_help = "Remove a variable";
  c->example = "  qov secenv unset -e dev API_TOKEN";
  c->args = cli::ExactArgs(1);
  c->complete_args = CompleteVariables;
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    RemoveItemOrEnd(env, kVariables, args[0]);
  };
}

void GetVar(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "get NAME";
  c->short_help = "Print a variable's value, and nothing else";
  c->example = "  curl -H \"Authorization: Bearer $(qov secenv get -e dev API_TOKEN)\" ...";
  c->args = cli::ExactArgs(1);
  c->complete_args = CompleteVariables;
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // No newline is added, so the output is the stored bytes exactly. An item without data prints
    // nothing, just like an empty value.
    platform::Out() << LoadItemOrEnd(env, kVariables, args[0]).Data.value_or("");
  };
}

}  // namespace qov::cmd::secenv
