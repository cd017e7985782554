// Running a program in our place on the terminal, as if the user's shell had started it.
#ifndef QOV_PLATFORM_FOREGROUND_H_
#define QOV_PLATFORM_FOREGROUND_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace qov::platform {

// `on_closed` is called once as soon as `watched` (a socket or pipe whose other end writes
// nothing) reads as closed: the process holding the other end ended.
struct ClosedWatch {
  int watched = -1;
  std::function<void()> on_closed;
};

// From construction to destruction, no terminating signal (TerminatingSignals) ends this
// process, save one it ignored on entry, which stays ignored (but for SIGPIPE, which libraries
// ignore for their own writes), and its own faults: a caller that
// must clean up after a child (or before starting one) checks interrupted(). While the child
// runs it shares our process group, so what the terminal sends the group (Ctrl-C, Ctrl-\, a
// hangup) reaches it directly, as it would from a shell, and we wait for it to decide; a signal
// another process sends to this one is passed on to the child. One at a time per process. Not
// copyable.
class ForegroundChild {
 public:
  ForegroundChild();
  ~ForegroundChild();
  ForegroundChild(const ForegroundChild&) = delete;
  ForegroundChild& operator=(const ForegroundChild&) = delete;

  // The first of those signals received while no child ran, or 0.
  int interrupted() const;

  // Starts argv with this process's environment, standard streams and default signal
  // handling, and waits for it to end. argv[0] is found as a shell finds a command: on PATH
  // when it has no slash, where a file that is not executable is used only when no executable
  // one is found; a file the system does not take for a program (no "#!") is run by /bin/sh.
  // A start failure (kStartFailed) carries the shell's status in exit_code, 127 when nothing of
  // that name exists and 126 otherwise, and its message in start_error: "NAME: command not
  // found", "PATH: <the system's reason>". Not started when a signal was already received
  // (kSignaled with that signal).
  // While it runs, the watch is kept.
  ProcessStatus Run(const std::vector<std::string>& argv, const ClosedWatch& watch = {});
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_FOREGROUND_H_
