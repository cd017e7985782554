// Test support: temporary directories and a sandbox that runs the built qov (or any program)
// with a private HOME, the three qov_* location variables inside it, and a chosen environment.
#ifndef QOV_TESTS_TESTING_SANDBOX_H_
#define QOV_TESTS_TESTING_SANDBOX_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/search_path.h"

extern char** environ;

namespace qov::testing {

// What the standard logger puts before each line: the local date and time and a blank.
inline constexpr char kLogPrefix[] = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

// QOV_TEST_BINARY: the qov of another build tree (the sanitizer build), which runs this test
// program against its own; null when unset.
inline const char* OtherTreeBinary() {
  const char* path = getenv("QOV_TEST_BINARY");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

// The qov the end-to-end tests run: the one built beside the test program, or the other tree's.
inline const char* QovBinary() {
  if (const char* other = OtherTreeBinary()) return other;
#ifdef QOV_BUILT_BINARY
  return QOV_BUILT_BINARY;
#else
  throw std::logic_error("running qov needs a test declared with E2E");
#endif
}

// Whether that qov is built with the address sanitizer, whose own memory hides the program's.
inline bool QovBinaryIsSanitized() {
  if (OtherTreeBinary() != nullptr) {
    const char* sanitized = getenv("QOV_TEST_BINARY_SANITIZED");
    return sanitized != nullptr && std::string_view(sanitized) == "1";
  }
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// A fresh directory removed with everything in it at destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qov-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  // A failed test's directory is kept, as it was, for inspection, and named on stderr (ctest
  // --output-on-failure shows it).
  ~TempDir() {
    if (::testing::Test::HasFailure()) {
      std::fprintf(stderr, "Kept the failed test's temporary directory: %s\n", path_.c_str());
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

 private:
  std::string path_;
};

inline std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, std::string_view content, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  ::chmod(path.c_str(), mode);
}

// In a forked child before exec: every signal at its default action and none blocked, as a
// terminal's shell starts a program.
inline void DefaultSignals() {
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The names in a directory, sorted: shows that no temporary file was left behind.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline mode_t FileMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// argv and envp for exec, owning their strings.
class ExecVectors {
 public:
  ExecVectors(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
      : args_(argv), path_(env.count("PATH") ? env.at("PATH") : "") {
    for (const auto& [k, v] : env) env_strings_.push_back(k + "=" + v);
    for (auto& s : args_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
    for (auto& s : env_strings_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
  }

  // In a forked child: changes to `cwd` (when given) and runs argv[0], looked up on the
  // environment's PATH.
  [[noreturn]] void Run(const std::string& cwd) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    execvpe(argv_[0], argv_.data(), envp_.data());
    _exit(127);
  }

  // Starts argv[0], looked up on the environment's PATH, in `cwd` (when given) with `actions`
  // done first. No copy of this process is made: under the sanitizers a test process holds
  // tens of megabytes, and a fork costs more than many a program's whole run. -1 when the
  // program cannot be started.
  pid_t Spawn(const std::string& cwd, posix_spawn_file_actions_t& actions) {
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::string program = OnPath(cwd);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv_.data(), envp_.data()) != 0) {
      return -1;
    }
    return pid;
  }

 private:
  // argv[0] as execvpe finds it: a name with a slash as it is, else the first executable file
  // of that name in the PATH's folders (relative ones taken from `cwd`).
  std::string OnPath(const std::string& cwd) const {
    std::string name = args_[0];
    if (name.find('/') != std::string::npos) return name;
    std::stringstream dirs(path_.empty() ? DefaultSearchPath() : path_);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (dir.empty()) dir = ".";
      if (dir[0] != '/' && !cwd.empty()) dir = cwd + "/" + dir;
      std::string candidate = dir + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    return name;
  }

  std::vector<std::string> args_;
  std::string path_;
  std::vector<std::string> env_strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  int signal = 0;  // the signal that ended it, 0 when it exited
  bool core_dumped = false;
};

// Runs argv with exactly `env` as the environment, feeding `input` on stdin (then end of input)
// and capturing stdout and stderr.
inline RunResult RunWithEnv(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& env,
                            const std::string& input = "", const std::string& cwd = "") {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) {
    throw std::runtime_error("pipe failed");
  }
  ExecVectors exec(argv, env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = exec.Spawn(cwd, actions);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  size_t written = 0;
  if (input.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
  int open_outputs = 2;
  char buf[65536];
  while (open_outputs > 0) {
    nfds_t n = in_pipe[1] >= 0 ? 3 : 2;
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
        ssize_t r = read(fds[i].fd, buf, sizeof buf);
        if (r > 0) {
          (i == 0 ? result.out : result.err).append(buf, r);
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_outputs;
        }
      }
    }
    if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
      if (w > 0) written += w;
      if (w < 0 || written == input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  if (pid < 0) {
    result.status = 127;  // what a shell answers for a program it cannot start
    return result;
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
    result.core_dumped = WCOREDUMP(wstatus);
  }
  return result;
}

// A private HOME with the qov_* locations left at their defaults under it, PATH as the test
// process has it (stub directories can be put first), and nothing else from our environment
// but what a program needs to run.
class Sandbox {
 public:
  Sandbox() {
    home_ = dir_ / "home";
    std::filesystem::create_directories(home_);
    env_["HOME"] = home_;
    env_["PATH"] = SearchPath();
    env_["LANG"] = "C.UTF-8";
    env_["TZ"] = getenv("TZ") ? getenv("TZ") : "UTC";
    for (const char* keep : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "GNOME_KEYRING_CONTROL",
                             "ASAN_OPTIONS", "UBSAN_OPTIONS", "TMPDIR"}) {
      if (const char* v = getenv(keep)) env_[keep] = v;
    }
    // Aim KUBECONFIG at a file inside the sandbox so the user's is never touched.
    env_["KUBECONFIG"] = home_ + "/.kube/config";
  }

  const std::string& home() const { return home_; }
  const TempDir& dir() const { return dir_; }
  std::string Path(std::string_view rel) const { return dir_ / rel; }

  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void UnsetEnv(const std::string& name) { env_.erase(name); }
  const std::map<std::string, std::string>& env() const { return env_; }

  // Puts a directory of stub programs in front of PATH.
  void PrependPath(const std::string& dir) { env_["PATH"] = dir + ":" + env_["PATH"]; }

  // Writes an executable script `name` into the stub directory (created on first use), which
  // is put in front of PATH.
  std::string AddStub(const std::string& name, const std::string& script) {
    std::string stubs = dir_ / "stubs";
    if (!std::filesystem::exists(stubs)) {
      std::filesystem::create_directories(stubs);
      PrependPath(stubs);
    }
    WriteFile(stubs + "/" + name, script, 0755);
    return stubs + "/" + name;
  }

  // Runs the built qov with the given words.
  RunResult Run(const std::vector<std::string>& words, const std::string& input = "",
                const std::string& cwd = "") const {
    std::vector<std::string> argv{QovBinary()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunWithEnv(argv, env_, input, cwd.empty() ? dir_.path() : cwd);
  }

  // Whether a run can have private user and mount namespaces here (RunWithOsRelease).
  bool CanUnshare() const { return RunProgram({"unshare", "-rm", "true"}).status == 0; }

  // Runs the built qov with `os_release` bound over /etc/os-release in a private mount namespace
  // (unshare, as an unprivileged user), with `path` as its PATH.
  RunResult RunWithOsRelease(const std::string& os_release, const std::string& path,
                             const std::vector<std::string>& words) const {
    std::string fixture = Path("os-release");
    WriteFile(fixture, os_release);
    std::vector<std::string> argv = {
        "unshare",
        "-rm",
        "bash",
        "-c",
        "mount --bind \"$0\" /etc/os-release && PATH=$1 exec \"${@:2}\"",
        fixture,
        path,
        QovBinary()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProgram(argv);
  }

  // Runs any program in the sandbox's environment.
  RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                       const std::string& cwd = "") const {
    return RunWithEnv(argv, env_, input, cwd.empty() ? dir_.path() : cwd);
  }

 private:
  TempDir dir_;
  std::string home_;
  std::map<std::string, std::string> env_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_SANDBOX_H_
