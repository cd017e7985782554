// How a command's run reports a failure and ends the process. Code below the commands returns
// its errors as values; only run actions (and the helpers they call to ask the user or to run a
// command line) end the process, and only through these.
#ifndef QOV_CMD_UTILS_REPORT_H_
#define QOV_CMD_UTILS_REPORT_H_

#include <string_view>

#include "platform/process.h"

namespace qov::cmd {

// The standard logger's line "YYYY/MM/DD HH:MM:SS <message>" on standard error, then status 1.
[[noreturn]] void Fatal(std::string_view message);

// `text` on standard output exactly as given (the caller ends the line where it ends one),
// then status 1.
[[noreturn]] void FailOnStdout(std::string_view text);
// `text` on standard error exactly as given, then status 1: for a screen that could not be
// shown, after what was printed on standard output.
[[noreturn]] void FailOnStderr(std::string_view text);

// `text` on standard output exactly as given, then the process ends by `sig` as it would have
// had no handler put the signal off: a run that cleaned up after being told to end.
[[noreturn]] void EndOnStdoutBySignal(std::string_view text, int sig);

// Ends the process by `sig` with its default action, as the child it waited for ended, but
// without a core file: the process holds secrets, and its core would show nothing of the
// child's fault.
[[noreturn]] void EndBySignalWithoutCore(int sig);

// `text` on standard output exactly as given, then status 0: a run the user chose to stop.
[[noreturn]] void StopOnStdout(std::string_view text);

// How a failing command line ends the run: "Error running bash: <how the child ended>" on
// standard output, then the child's exit code, or 255 when it was killed or did not start.
[[noreturn]] void FailCommandLine(const platform::ProcessStatus& status);

// Ends as the command the run started in its place (platform::ForegroundChild) ended: by the
// same signal (EndBySignalWithoutCore), with its exit code, or for a command that could not be
// started with its start error through the logger and the shell's 127 or 126. A signal is
// passed on, not turned into 128+N, so that Ctrl-C also stops a shell loop around qov.
[[noreturn]] void EndAs(const platform::ProcessStatus& status);

// Ends with a status decided elsewhere (a child's, passed on), printing nothing more.
[[noreturn]] void ExitWith(int status);

// A warning through the standard logger; the run goes on.
void Warn(std::string_view message);
// A line on standard error without the logger's time stamp; the run goes on.
void Note(std::string_view line);

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_REPORT_H_
