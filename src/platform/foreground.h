// Running a program in our place on the terminal, as if the user's shell had started it.
#ifndef QOV_PLATFORM_FOREGROUND_H_
#define QOV_PLATFORM_FOREGROUND_H_

#include <string>
#include <vector>

#include "platform/process.h"

namespace qov::platform {

// From construction to destruction, SIGINT, SIGQUIT, SIGTERM and SIGHUP no longer end this
// process: a caller that must clean up after a child (or before starting one) checks
// interrupted(). While the child runs it shares our process group, so the terminal's Ctrl-C and
// Ctrl-\ reach it directly, as they would from a shell, and we wait for it to decide; SIGTERM
// and SIGHUP sent to this process alone are passed on to it. One at a time per process. Not
// copyable.
class ForegroundChild {
 public:
  ForegroundChild();
  ~ForegroundChild();
  ForegroundChild(const ForegroundChild&) = delete;
  ForegroundChild& operator=(const ForegroundChild&) = delete;

  // The first of those signals received while no child ran, or 0.
  int interrupted() const;

  // Starts argv (argv[0] looked up on PATH when it has no slash) with this process's
  // environment, standard streams and default signal handling, and waits for it to end. Not
  // started when a signal was already received (kSignaled with that signal).
  ProcessStatus Run(const std::vector<std::string>& argv);
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_FOREGROUND_H_
