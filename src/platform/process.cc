#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace qov::platform {
namespace {

std::string Lowercased(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// A pipe whose ends are closed on destruction unless released.
struct Pipe {
  int fds[2] = {-1, -1};
  bool Open() { return pipe2(fds, O_CLOEXEC) == 0; }
  void Close(int i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
};

std::vector<std::string> BuildEnvironment(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || key == name;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
  return env;
}

ProcessStatus StartFailure(std::string message) {
  ProcessStatus status;
  status.kind = ProcessStatus::Kind::kStartFailed;
  status.start_error = std::move(message);
  return status;
}

}  // namespace

std::string ProcessStatus::Describe() const {
  switch (kind) {
    case Kind::kExited:
      return "exit status " + std::to_string(exit_code);
    case Kind::kSignaled:
      return "signal: " + Lowercased(strsignal(signal));
    case Kind::kStartFailed:
      return start_error;
  }
  return {};
}

int ProcessStatus::PassThroughStatus() const { return kind == Kind::kExited ? exit_code : 255; }

std::optional<std::string> FindExecutable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto usable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) {
    if (usable(name)) return name;
    return std::nullopt;
  }
  const char* path_env = std::getenv("PATH");
  std::string_view dirs = path_env ? path_env : "";
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (usable(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

ProcessResult RunProcess(const ProcessOptions& options) {
  ProcessResult result;
  if (options.argv.empty()) {
    result.status = StartFailure("exec: no command");
    return result;
  }
  auto program = FindExecutable(options.argv[0]);
  if (!program) {
    result.status =
        StartFailure("exec: \"" + options.argv[0] + "\": executable file not found in $PATH");
    return result;
  }

  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_data) {
    if (!in.Open()) {
      posix_spawn_file_actions_destroy(&actions);
      result.status = StartFailure(std::string("pipe: ") + std::strerror(errno));
      return result;
    }
    posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  } else if (!options.inherit_stdin) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  auto route = [&](Pipe& pipe, bool capture, bool discard, int target) {
    if (capture) {
      if (!pipe.Open()) return false;
      posix_spawn_file_actions_adddup2(&actions, pipe.fds[1], target);
    } else if (discard) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
    }
    return true;
  };
  if (!route(out, options.capture_stdout, options.discard_stdout, 1) ||
      !route(err, options.capture_stderr, options.discard_stderr, 2)) {
    posix_spawn_file_actions_destroy(&actions);
    result.status = StartFailure(std::string("pipe: ") + std::strerror(errno));
    return result;
  }

  // The child starts with default signal handling and nothing blocked, whatever we changed.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGQUIT);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> env_strings = BuildEnvironment(options.extra_env);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = options.argv;
  std::vector<char*> argv;
  for (auto& s : argv_copy) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.status = StartFailure("fork/exec " + *program + ": " + Lowercased(std::strerror(rc)));
    return result;
  }
  in.Close(0);
  out.Close(1);
  err.Close(1);

  // A child that stops reading its input must not kill us with SIGPIPE.
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);

  std::string_view pending = options.stdin_data ? std::string_view(*options.stdin_data) : "";
  if (options.stdin_data && pending.empty()) in.Close(1);
  char buf[65536];
  for (;;) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out.fds[0] >= 0) fds[out_i = n++] = {out.fds[0], POLLIN, 0};
    if (err.fds[0] >= 0) fds[err_i = n++] = {err.fds[0], POLLIN, 0};
    if (in.fds[1] >= 0) fds[in_i = n++] = {in.fds[1], POLLOUT, 0};
    if (n == 0) break;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int i, Pipe& pipe, std::string& sink) {
      if (i < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(pipe.fds[0], buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        pipe.Close(0);
      }
    };
    drain(out_i, out, result.out);
    drain(err_i, err, result.err);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in.fds[1], pending.data(), pending.size());
      if (put > 0) pending.remove_prefix(static_cast<size_t>(put));
      if ((put < 0 && errno != EINTR) || pending.empty()) in.Close(1);
    }
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      result.status = StartFailure(std::string("wait: ") + std::strerror(errno));
      return result;
    }
  }
  if (WIFEXITED(wstatus)) {
    result.status.kind = ProcessStatus::Kind::kExited;
    result.status.exit_code = WEXITSTATUS(wstatus);
  } else {
    result.status.kind = ProcessStatus::Kind::kSignaled;
    result.status.signal = WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace qov::platform
