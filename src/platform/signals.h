// The signals that end a process, and a run that ends on one only where it chooses to.
#ifndef QOV_PLATFORM_SIGNALS_H_
#define QOV_PLATFORM_SIGNALS_H_

#include <signal.h>

#include <cstddef>
#include <span>

namespace qov::platform {

// More than TerminatingSignals() ever holds: a size for arrays indexed like it.
inline constexpr std::size_t kMaxTerminatingSignals = 64;

// Every signal whose default action ends the process and that a handler can catch: the
// terminal's, the user's, the timers' and limits', the faults', and the real-time signals.
std::span<const int> TerminatingSignals();

// From construction to destruction, every terminating signal that was not ignored on entry is
// only recorded; the first is kept, for the run to notice at a point where it can undo what it
// did and then end as the signal would (EndBySignal). SIGXFSZ is ignored instead, so that a
// write beyond the file size limit fails with EFBIG like any other write error. A fault of the
// process itself (a crash, abort()) still ends it at once. One at a time per process. Not
// copyable.
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

  // The first signal received, or 0.
  int received() const;
};

// Whether the signal is the process's own fault (a crash the kernel reports, abort()), which
// must end it rather than be passed on or put off.
bool IsOwnFault(int sig, const siginfo_t& info);

// Ends the process by `sig` with its default action, as if no handler had caught it; exits
// with 128 + sig where that action would not end it.
[[noreturn]] void EndBySignal(int sig);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_SIGNALS_H_
