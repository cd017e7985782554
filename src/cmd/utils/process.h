// Running command lines through bash, and building handlers from fixed command lines.
#ifndef QOV_CMD_UTILS_PROCESS_H_
#define QOV_CMD_UTILS_PROCESS_H_

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "platform/process.h"

namespace qov::cmd {

// Formats a command-line template: each "%s" takes the next argument, "%%" is one "%", and
// surplus arguments are appended after single blanks. A "%s" with no argument left becomes
// "%!s(MISSING)". Arguments are inserted as they are: quote outside text with ShellQuote first.
std::string FormatCommandLine(std::string_view tmpl, const std::vector<std::string>& args);

// Prints "Error running bash: <how the child ended>" on stdout and ends the process with the
// child's exit code, or 255 when it was killed or did not start.
[[noreturn]] void ExitWithChildFailure(const platform::ProcessStatus& status);

// Runs the formatted line with `bash -c`, our environment and output streams, stdin from the
// null device. On failure prints "Error running bash: <error>" on stdout and ends the process
// with the child's exit code (255 when it was killed or did not start).
void RunBash(std::string_view tmpl, const std::vector<std::string>& args = {});

struct BashOutput {
  std::string out;                          // captured stdout, also on failure
  std::string err;                          // captured stderr, kept apart and never shown
  std::expected<void, std::string> status;  // error text as RunBash would print it
};
// Like RunBash, but captures stdout and stderr, and never ends the process.
BashOutput RunBashReturn(std::string_view tmpl, const std::vector<std::string>& args = {});

// "if [[ $EUID -ne 0 ]]; then sudo <cmd>; else <cmd>; fi"
std::string SudoIfNotRoot(std::string_view command);

// A run action that hands the template and all positional arguments to RunBash.
cli::RunFunc AliasCommand(std::string tmpl);
// A run action that passes the arguments at `positions` (in that order, repeats allowed).
cli::RunFunc AliasCommandArgpos(std::vector<int> positions, std::string tmpl);

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_PROCESS_H_
