#include "platform/foreground.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/signals.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace qov::platform {
namespace {

constexpr int kNotFound = 127;
constexpr int kCannotExecute = 126;

// Atomic rather than volatile: a library's thread may run the handler while this one starts the
// child, and each side must see what the other stored before it looks (Run and OnSignal).
std::atomic<pid_t> child_pid = 0;
std::atomic<int> first_signal = 0;
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used in a signal handler");
// Indexed like TerminatingSignals(); what was there before us.
struct sigaction saved[kMaxTerminatingSignals];

void OnSignal(int sig, siginfo_t* info, void*) {
  if (IsOwnFault(sig, *info)) {
    signal(sig, SIG_DFL);  // our own crash: the guardian of whatever we hold cleans up
    return;
  }
  // What the terminal sends its foreground group (SI_KERNEL) has reached the child as well.
  const bool pass_on = info->si_code != SI_KERNEL && info->si_pid != getpid();
  if (pid_t child = child_pid; child > 0) {
    if (pass_on) kill(child, sig);
    return;
  }
  int none = 0;
  first_signal.compare_exchange_strong(none, sig);
  // Run may have made the child known meanwhile, having found no signal yet: pass it on here.
  if (pid_t child = child_pid; child > 0 && pass_on) kill(child, sig);
}

// Whether the signal is caught: the terminating ones, save those ignored on entry. SIGPIPE is
// caught all the same, since libraries (the D-Bus client of the Secret Service) ignore it for
// their own writes, which the handler leaves failing with EPIPE.
bool Caught(std::size_t index) {
  return saved[index].sa_handler != SIG_IGN || TerminatingSignals()[index] == SIGPIPE;
}

sigset_t CaughtSet() {
  sigset_t set;
  sigemptyset(&set);
  std::span<const int> signals = TerminatingSignals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (Caught(i)) sigaddset(&set, signals[i]);
  }
  return set;
}

ProcessStatus StartFailed(int status, std::string why) {
  ProcessStatus failed = ProcessStatus::StartFailed(std::move(why));
  failed.exit_code = status;
  return failed;
}

std::string Reason(int err) { return std::strerror(err); }

// Where a shell finds the command: the name itself when it holds a slash; otherwise the first
// executable regular file of that name on PATH, or failing that the first regular file, whose
// start then fails with the system's reason.
std::optional<std::string> Locate(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (name.empty()) return std::nullopt;
  const std::string search_path = SearchPath();
  std::string_view dirs = search_path;
  std::optional<std::string> not_executable;
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      if (!not_executable) not_executable = candidate;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return not_executable;
}

int Spawn(pid_t& pid, const std::string& program, const std::vector<std::string>& argv,
          const posix_spawn_file_actions_t* actions, const posix_spawnattr_t& attr) {
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  arg_ptrs.reserve(args.size() + 1);
  for (std::string& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);
  return posix_spawn(&pid, program.c_str(), actions, &attr, arg_ptrs.data(), environ);
}

// Why `program` could not be started, as a shell says it.
ProcessStatus Unstartable(const std::string& program, int err) {
  struct stat st;
  if (stat(program.c_str(), &st) != 0) return StartFailed(kNotFound, program + ": " + Reason(err));
  if (S_ISDIR(st.st_mode)) return StartFailed(kCannotExecute, program + ": " + Reason(EISDIR));
  // The file is there; what is missing is the interpreter its "#!" line names.
  if (err == ENOENT) {
    return StartFailed(kCannotExecute, program + ": cannot execute: required file not found");
  }
  return StartFailed(kCannotExecute, program + ": " + Reason(err));
}

// Returns when the child has ended and every reader is done, having called the watch's function
// if its descriptor closed first. Without pidfds (Linux before 5.3) only the readers are waited
// for.
void AwaitEnd(pid_t pid, const RunOptions& options) {
  const ClosedWatch& watch = options.watch;
  if (watch.watched < 0 && options.readers.empty()) return;
  // The C library's wrapper lacks C linkage in glibc 2.36.
  UniqueFd child(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // The child, the watch, then the readers; poll passes over a slot whose descriptor is -1, which
  // is what a slot done with gets.
  std::vector<pollfd> fds = {{child.get(), POLLIN, 0},
                             {child.valid() ? watch.watched : -1, POLLIN, 0}};
  for (const Reader& reader : options.readers) fds.push_back({reader.fd, POLLIN, 0});
  std::size_t readers_left = options.readers.size();
  while (fds[0].fd >= 0 || readers_left > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;  // a signal, passed on to the child
      return;
    }
    if (fds[0].revents != 0) fds[0].fd = -1;
    if (fds[1].fd >= 0 && fds[1].revents != 0) {
      fds[1].fd = -1;
      watch.on_closed();
    }
    for (std::size_t i = 0; i < options.readers.size(); ++i) {
      pollfd& slot = fds[2 + i];
      if (slot.fd >= 0 && slot.revents != 0 && !options.readers[i].on_readable()) {
        slot.fd = -1;
        --readers_left;
      }
    }
  }
}

}  // namespace

ForegroundChild::ForegroundChild() {
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  std::span<const int> signals = TerminatingSignals();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sigaction(signals[i], nullptr, &saved[i]);
    if (Caught(i)) sigaction(signals[i], &action, nullptr);
  }
}

ForegroundChild::~ForegroundChild() {
  std::span<const int> signals = TerminatingSignals();
  for (std::size_t i = 0; i < signals.size(); ++i) sigaction(signals[i], &saved[i], nullptr);
  child_pid = 0;
  first_signal = 0;
}

int ForegroundChild::interrupted() const { return first_signal; }

ProcessStatus ForegroundChild::Run(const std::vector<std::string>& argv, RunOptions options) {
  const std::string name = argv.empty() ? "" : argv[0];
  auto program = Locate(name);
  if (!program) return StartFailed(kNotFound, name + ": command not found");
  // Held back from the check to the child's pid being known, so that none is lost between.
  sigset_t caught = CaughtSet(), old_mask, empty;
  sigemptyset(&empty);
  sigprocmask(SIG_BLOCK, &caught, &old_mask);
  if (first_signal != 0) {
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ProcessStatus status;
    status.kind = ProcessStatus::Kind::kSignaled;
    status.signal = first_signal;
    return status;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults = caught;
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.child_stdout.valid())
    posix_spawn_file_actions_adddup2(&actions, options.child_stdout.get(), STDOUT_FILENO);
  if (options.child_stderr.valid())
    posix_spawn_file_actions_adddup2(&actions, options.child_stderr.get(), STDERR_FILENO);
  pid_t pid = 0;
  int rc = Spawn(pid, *program, argv, &actions, attr);
  if (rc == ENOEXEC) {
    // A script without "#!": the shell runs it, as every shell does.
    std::vector<std::string> with_shell = {"/bin/sh", *program};
    with_shell.insert(with_shell.end(), argv.begin() + 1, argv.end());
    rc = Spawn(pid, "/bin/sh", with_shell, &actions, attr);
    if (rc != 0) *program = "/bin/sh";
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // Only the child writes to them now, so that the readers see their end when it is gone.
  options.child_stdout = UniqueFd();
  options.child_stderr = UniqueFd();
  if (rc != 0) {
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return Unstartable(*program, rc);
  }
  child_pid = pid;
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  // This thread held the signals back, but another (a library's) may have taken one since the
  // check, while the child was not yet known: it is passed on now.
  if (int missed = first_signal; missed != 0) kill(pid, missed);

  AwaitEnd(pid, options);
  ProcessStatus status = WaitForChild(pid);
  child_pid = 0;
  return status;
}

}  // namespace qov::platform
