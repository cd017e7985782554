#include "platform/foreground.h"

#include <signal.h>
#include <spawn.h>

#include <cstring>

extern char** environ;

namespace qov::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t first_signal = 0;
struct sigaction saved[std::size(kSignals)];

void OnSignal(int sig) {
  if (child_pid > 0) {
    // The terminal sends SIGINT and SIGQUIT to the whole foreground group, the child included.
    if (sig == SIGTERM || sig == SIGHUP) kill(child_pid, sig);
    return;
  }
  if (first_signal == 0) first_signal = sig;
}

sigset_t HandledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

ForegroundChild::ForegroundChild() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &saved[i]);
}

ForegroundChild::~ForegroundChild() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved[i], nullptr);
  child_pid = 0;
  first_signal = 0;
}

int ForegroundChild::interrupted() const { return first_signal; }

ProcessStatus ForegroundChild::Run(const std::vector<std::string>& argv) {
  auto program = FindExecutable(argv.empty() ? "" : argv[0]);
  if (!program) {
    return ProcessStatus::StartFailed("exec: \"" + (argv.empty() ? "" : argv[0]) +
                                      "\": executable file not found in $PATH");
  }
  // Held back from the check to the child's pid being known, so that none is lost between.
  sigset_t handled = HandledSet(), old_mask, empty;
  sigemptyset(&empty);
  sigprocmask(SIG_BLOCK, &handled, &old_mask);
  if (first_signal != 0) {
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ProcessStatus status;
    status.kind = ProcessStatus::Kind::kSignaled;
    status.signal = first_signal;
    return status;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults = handled;
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  arg_ptrs.reserve(args.size() + 1);
  for (std::string& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program->c_str(), nullptr, &attr, arg_ptrs.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return ProcessStatus::StartFailed("exec " + *program + ": " + std::strerror(rc));
  }
  child_pid = pid;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);

  ProcessStatus status = WaitForChild(pid);
  child_pid = 0;
  return status;
}

}  // namespace qov::platform
