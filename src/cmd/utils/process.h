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
// surplus arguments are appended after single blanks. Arguments are inserted as they are:
// quote the user's words and outside text with QuoteWords or ShellQuote first. A "%s" left
// without an argument is a fault of the caller's template, reported as the error.
std::expected<std::string, std::string> FormatCommandLine(std::string_view tmpl,
                                                          const std::vector<std::string>& args);

// FormatCommandLine, or a fatal log line "Error building command line: ..." and status 1.
std::string FormatCommandLineOrEnd(std::string_view tmpl, const std::vector<std::string>& args);

// Each word as one bash word (ShellWord: a plain word as it is, any other quoted), so that it
// reaches the called program as typed.
std::vector<std::string> QuoteWords(const std::vector<std::string>& words);

// How RunBash hands a line over, as a group's --dry-run and --verbose flags ask.
struct RunMode {
  bool dry_run = false;  // print the line on stdout instead of running it
  bool verbose = false;  // print "+ <line>" on stderr just before running it
};

// Adds the persistent --dry-run/-n and --verbose/-v flags to a group.
void AddRunModeFlags(cli::Command& group);

// The mode the command's --dry-run and --verbose flags set; the default (run quietly) for a
// command that sees no such flags.
RunMode RunModeOf(const cli::Command& command);

// Runs the formatted line with `bash -c`, our environment and output streams, stdin from the
// null device. A failing line ends the run through FailCommandLine (report.h); a template that
// cannot be filled ends it with a fatal log line before anything runs.
void RunBash(std::string_view tmpl, const std::vector<std::string>& args = {}, RunMode mode = {});
// Like RunBash, but how a failing line ended is returned, for a caller that must put something
// right (the terminal) before FailCommandLine ends the run.
platform::ProcessStatus RunBashStatusOrEnd(std::string_view tmpl,
                                           const std::vector<std::string>& args = {},
                                           RunMode mode = {});

struct BashOutput {
  std::string out;                          // captured stdout, also on failure
  std::string err;                          // captured stderr, kept apart and never shown
  std::expected<void, std::string> status;  // error text as RunBash would print it
};
// Like RunBash, but captures stdout and stderr, and never ends the process: a template that
// cannot be filled is an error too, and nothing runs.
BashOutput RunBashReturn(std::string_view tmpl, const std::vector<std::string>& args = {});

// "if [[ $EUID -ne 0 ]]; then sudo <cmd>; else <cmd>; fi"
std::string SudoIfNotRoot(std::string_view command);

// A run action that hands the template and all positional arguments, each quoted as one shell
// word, to RunBash in the command's run mode.
cli::RunFunc AliasCommand(std::string tmpl);
// Like AliasCommand, with the arguments at `positions` (in that order, repeats allowed).
cli::RunFunc AliasCommandArgpos(std::vector<int> positions, std::string tmpl);

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_PROCESS_H_
