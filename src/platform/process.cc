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
#include <expected>

#include "platform/unique_fd.h"

extern char** environ;

namespace qov::platform {
namespace {

// strerror and strsignal start with a capital ("No such file or directory"); the messages built
// here go on after a colon, so they start in lower case.
std::string LowercaseFirstLetter(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string LastError(std::string_view call) {
  return std::string(call) + ": " + std::strerror(errno);
}

// The two ends of a pipe, both closed on exec.
struct PipeEnds {
  UniqueFd read;
  UniqueFd write;
};

std::expected<PipeEnds, std::string> OpenPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(LastError("pipe"));
  return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// What the child's standard streams become, destroyed with the object.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void Dup(const UniqueFd& fd, int target) {
    posix_spawn_file_actions_adddup2(&actions_, fd.get(), target);
  }
  void NullDevice(int target, int flags) {
    posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0);
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts with default signal handling and nothing blocked, whatever we changed.
class DefaultSignals {
 public:
  DefaultSignals() {
    posix_spawnattr_init(&attr_);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&defaults, sig);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setsigmask(&attr_, &empty);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attr_); }
  DefaultSignals(const DefaultSignals&) = delete;
  DefaultSignals& operator=(const DefaultSignals&) = delete;

  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Strings with the null-terminated pointer array exec wants, pointing into them.
class ExecStrings {
 public:
  explicit ExecStrings(std::vector<std::string> strings) : strings_(std::move(strings)) {
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  ExecStrings(const ExecStrings&) = delete;
  ExecStrings& operator=(const ExecStrings&) = delete;

  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Our environment, with `extra` added or replacing the entries of the same name.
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

std::expected<std::string, std::string> FindProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected("exec: no command");
  if (auto program = FindExecutable(argv[0])) return *program;
  return std::unexpected("exec: \"" + argv[0] + "\": executable file not found in $PATH");
}

// A started child and our ends of the pipes to it (invalid where nothing is piped).
struct Child {
  pid_t pid = 0;
  UniqueFd input;
  UniqueFd output;
  UniqueFd error;
};

// The child's `target` stream: a pipe when captured, the null device when discarded, otherwise
// ours as it is.
std::expected<PipeEnds, std::string> RouteOutput(FileActions& actions, bool capture, bool discard,
                                                 int target) {
  if (capture) {
    auto pipe = OpenPipe();
    if (pipe) actions.Dup(pipe->write, target);
    return pipe;
  }
  if (discard) actions.NullDevice(target, O_WRONLY);
  return PipeEnds{};
}

std::expected<Child, std::string> Spawn(const std::string& program, const ProcessOptions& options) {
  FileActions actions;
  PipeEnds in;
  if (options.stdin_data) {
    auto pipe = OpenPipe();
    if (!pipe) return std::unexpected(pipe.error());
    in = *std::move(pipe);
    actions.Dup(in.read, 0);
    // A write to a full pipe must not wait while the child waits for us to drain its output.
    fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
  } else if (!options.inherit_stdin) {
    actions.NullDevice(0, O_RDONLY);
  }
  auto out = RouteOutput(actions, options.capture_stdout, options.discard_stdout, 1);
  if (!out) return std::unexpected(out.error());
  auto err = RouteOutput(actions, options.capture_stderr, options.discard_stderr, 2);
  if (!err) return std::unexpected(err.error());
  // Copied above the targets first, so that no dup2 overwrites a descriptor still to be passed
  // and none is its own target (which would keep its close-on-exec flag).
  const int first_free = 3 + static_cast<int>(options.pass_fds.size());
  std::vector<UniqueFd> passed;
  for (int fd : options.pass_fds) {
    passed.emplace_back(fcntl(fd, F_DUPFD_CLOEXEC, first_free));
    if (!passed.back().valid()) return std::unexpected(LastError("dup"));
    actions.Dup(passed.back(), 3 + static_cast<int>(passed.size()) - 1);
  }

  DefaultSignals signals;
  ExecStrings argv(options.argv);
  ExecStrings envp(BuildEnvironment(options.extra_env));
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), actions.get(), signals.get(), argv.get(), envp.get());
  if (rc != 0) {
    return std::unexpected("fork/exec " + program + ": " + LowercaseFirstLetter(std::strerror(rc)));
  }
  // Our copies of the child's ends close as this returns: only the child holds them now, so its
  // output ends when it closes it.
  return Child{pid, std::move(in.write), std::move(out->read), std::move(err->read)};
}

// Appends what `fd` has to `sink`; closes it at the end of the stream or on an error.
void Drain(UniqueFd& fd, std::string& sink) {
  char buf[65536];
  ssize_t got = read(fd.get(), buf, sizeof buf);
  if (got > 0) {
    sink.append(buf, static_cast<size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    fd = UniqueFd();
  }
}

// Writes what the pipe takes of `pending`; closes it once everything is written or on an error.
void Feed(UniqueFd& fd, std::string_view& pending) {
  ssize_t put = write(fd.get(), pending.data(), pending.size());
  if (put > 0) pending.remove_prefix(static_cast<size_t>(put));
  bool failed = put < 0 && errno != EINTR && errno != EAGAIN;
  if (failed || pending.empty()) fd = UniqueFd();
}

// Feeds the child its input and collects what it writes until every pipe to it is closed.
void Pump(Child& child, std::string_view input, ProcessResult& result) {
  // A child that stops reading its input must not kill us with SIGPIPE. Only a write can raise
  // it here: without input, a SIGPIPE someone sends keeps its meaning.
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  const bool feeding = !input.empty();
  if (feeding) sigaction(SIGPIPE, &ignore, &old_pipe);

  if (!feeding) child.input = UniqueFd();
  for (;;) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (child.output.valid()) fds[out_i = n++] = {child.output.get(), POLLIN, 0};
    if (child.error.valid()) fds[err_i = n++] = {child.error.get(), POLLIN, 0};
    if (child.input.valid()) fds[in_i = n++] = {child.input.get(), POLLOUT, 0};
    if (n == 0) break;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto ready = [&](int i, short events) { return i >= 0 && (fds[i].revents & events) != 0; };
    if (ready(out_i, POLLIN | POLLHUP | POLLERR)) Drain(child.output, result.out);
    if (ready(err_i, POLLIN | POLLHUP | POLLERR)) Drain(child.error, result.err);
    if (ready(in_i, POLLOUT | POLLERR | POLLHUP)) Feed(child.input, input);
  }
  if (feeding) sigaction(SIGPIPE, &old_pipe, nullptr);
}

}  // namespace

ProcessStatus ProcessStatus::StartFailed(std::string why) {
  ProcessStatus status;
  status.kind = Kind::kStartFailed;
  status.start_error = std::move(why);
  return status;
}

std::string ProcessStatus::Describe() const {
  switch (kind) {
    case Kind::kExited:
      return "exit status " + std::to_string(exit_code);
    case Kind::kSignaled:
      return "signal: " + LowercaseFirstLetter(strsignal(signal));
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
  const std::string search_path = SearchPath();
  std::string_view dirs = search_path;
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

std::string SearchPath() {
  if (const char* path = std::getenv("PATH")) return path;
  size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string dirs(size, '\0');
  confstr(_CS_PATH, dirs.data(), size);
  dirs.resize(size - 1);
  return dirs;
}

void SetDefaultSearchPath() {
  if (std::getenv("PATH") == nullptr) setenv("PATH", SearchPath().c_str(), 0);
}

ProcessStatus WaitForChild(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return ProcessStatus::StartFailed(LastError("wait"));
  }
  ProcessStatus status;
  if (WIFEXITED(wstatus)) {
    status.exit_code = WEXITSTATUS(wstatus);
  } else {
    status.kind = ProcessStatus::Kind::kSignaled;
    status.signal = WTERMSIG(wstatus);
  }
  return status;
}

ProcessResult RunProcess(const ProcessOptions& options) {
  ProcessResult result;
  auto program = FindProgram(options.argv);
  if (!program) {
    result.status = ProcessStatus::StartFailed(program.error());
    return result;
  }
  auto child = Spawn(*program, options);
  if (!child) {
    result.status = ProcessStatus::StartFailed(child.error());
    return result;
  }
  Pump(*child, options.stdin_data ? std::string_view(*options.stdin_data) : "", result);
  result.status = WaitForChild(child->pid);
  return result;
}

}  // namespace qov::platform
