// Starting child processes: posix_spawn, an argv vector (no shell unless the caller runs one),
// stdin from the null device unless asked otherwise, close-on-exec everywhere else.
#ifndef QOV_PLATFORM_PROCESS_H_
#define QOV_PLATFORM_PROCESS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qov::platform {

struct ProcessStatus {
  enum class Kind { kExited, kSignaled, kStartFailed };
  Kind kind = Kind::kExited;
  int exit_code = 0;        // kExited; kStartFailed: the status a shell would give, or 0
  int signal = 0;           // kSignaled
  std::string start_error;  // kStartFailed: why the program could not be started

  static ProcessStatus StartFailed(std::string why);

  bool ok() const { return kind == Kind::kExited && exit_code == 0; }
  // "exit status 3", "signal: killed", or the start failure.
  std::string Describe() const;
  // The status this process should end with to pass the child's outcome on: the exit code,
  // or 255 when the child was killed or never started.
  int PassThroughStatus() const;
};

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it has no slash
  std::vector<std::pair<std::string, std::string>> extra_env;  // added to (or replacing in) ours
  bool inherit_stdin = false;             // otherwise the child reads the null device
  std::optional<std::string> stdin_data;  // fed to the child's stdin through a pipe
  bool capture_stdout = false;
  bool capture_stderr = false;
  bool discard_stdout = false;  // send to the null device instead of ours
  bool discard_stderr = false;
  // Descriptors of ours the child gets as its 3, 4, ... (it can open them as /dev/fd/3, ...).
  std::vector<int> pass_fds;
};

struct ProcessResult {
  ProcessStatus status;
  std::string out;  // captured standard output
  std::string err;  // captured standard error
};

// Runs the child to completion: finds the program, starts it, feeds its input and collects its
// output, then waits for it. Signals interrupting the feeding or the wait are retried.
ProcessResult RunProcess(const ProcessOptions& options);

// Waits for the child `pid` to end and says how it ended. Signals interrupting the wait are
// retried.
ProcessStatus WaitForChild(pid_t pid);

// The first executable file called `name` in the directories of SearchPath(), if any.
std::optional<std::string> FindExecutable(const std::string& name);

// The directories programs are looked up in: PATH, or where it is unset the system's default
// search path (confstr(_CS_PATH), as execvp takes it), which never names the current directory.
std::string SearchPath();

// Sets PATH to the system's default where it is unset, so that a shell this program starts
// looks in the same directories instead of its own default (bash's ends in ".").
void SetDefaultSearchPath();

}  // namespace qov::platform

#endif  // QOV_PLATFORM_PROCESS_H_
