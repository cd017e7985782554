#include "platform/signals.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace qov::platform {
namespace {

constexpr int kFixed[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                          SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                          SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                          SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
struct SignalList {
  std::array<int, kMaxTerminatingSignals> signals{};
  std::size_t count = 0;
};

volatile sig_atomic_t first_deferred = 0;
struct sigaction saved_deferred[kMaxTerminatingSignals];

void Defer(int sig, siginfo_t* info, void*) {
  if (IsOwnFault(sig, *info)) {
    // Returning re-runs the faulting instruction, or lets abort() raise again, now fatally.
    signal(sig, SIG_DFL);
    return;
  }
  if (first_deferred == 0) first_deferred = sig;
}

}  // namespace

std::span<const int> TerminatingSignals() {
  // The real-time range is known only at run time: the C library keeps its lowest for itself.
  static const SignalList list = [] {
    SignalList l;
    for (int sig : kFixed) l.signals[l.count++] = sig;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && l.count < kMaxTerminatingSignals; ++sig) {
      l.signals[l.count++] = sig;
    }
    return l;
  }();
  return {list.signals.data(), list.count};
}

bool IsOwnFault(int sig, const siginfo_t& info) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      // A positive code comes from the kernel; raise() and abort() name this process as sender.
      return info.si_code > 0 || (info.si_code == SI_TKILL && info.si_pid == getpid());
    default:
      return false;
  }
}

[[noreturn]] void EndBySignal(int sig) {
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + sig);
}

DeferredSignals::DeferredSignals() {
  first_deferred = 0;
  std::span<const int> signals = TerminatingSignals();
  struct sigaction defer {};
  defer.sa_sigaction = Defer;
  defer.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&defer.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sigaction(signals[i], nullptr, &saved_deferred[i]);
    // What the caller's parent chose to ignore (nohup) stays ignored.
    if (saved_deferred[i].sa_handler == SIG_IGN) continue;
    sigaction(signals[i], signals[i] == SIGXFSZ ? &ignore : &defer, nullptr);
  }
}

DeferredSignals::~DeferredSignals() {
  std::span<const int> signals = TerminatingSignals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sigaction(signals[i], &saved_deferred[i], nullptr);
  }
}

int DeferredSignals::received() const { return first_deferred; }

}  // namespace qov::platform
