// secenv exec: runs a command with the environment's variables and files.
#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "cmd/commands/secenv/common.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/utils/report.h"
#include "platform/foreground.h"
#include "platform/fs.h"
#include "platform/log.h"
#include "platform/output.h"
#include "platform/unique_fd.h"

namespace qov::cmd::secenv {
namespace {

constexpr char kDirVariable[] = "qov_SECENV_DIR";

bool InMemory(const std::string& dir) {
  struct statfs fs;
  if (dir.empty() || statfs(dir.c_str(), &fs) != 0) return false;
  return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

// Where the private directory goes: the user's runtime directory or /dev/shm when they are in
// memory, so that the files never reach a disk; otherwise the temporary directory.
std::string DirectoryBase(bool has_files) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  for (std::string dir : {std::string(runtime ? runtime : ""), std::string("/dev/shm")}) {
    if (InMemory(dir) && access(dir.c_str(), W_OK | X_OK) == 0) return dir;
  }
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (has_files) {
    Warn("Warning: no memory-backed directory is available; the files go to " + base +
         " and are removed when the command ends");
  }
  return base;
}

// A fresh directory of mode 0700 holding the environment's files, each of mode 0600; removed
// with everything in it when dropped.
class PrivateDir {
 public:
  explicit PrivateDir(const SecureEnvironment& env) {
    bool has_files = env.Files && !env.Files->empty();
    std::string path = DirectoryBase(has_files) + "/qov-secenv-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
      Fatal("Cannot create the directory for the files: " +
            platform::PathError("mkdir", path, errno));
    }
    path_ = path;
    if (!has_files) return;
    for (const auto& [name, item] : *env.Files) {
      std::string file = path_ + "/" + name;
      platform::UniqueFd fd(
          open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      auto written = fd.valid() ? platform::WriteAll(fd.get(), item.Data.value_or(""), file)
                                : std::unexpected(platform::PathError("create", file, errno));
      if (!written) Fail("Cannot write the file " + Quoted(name) + ": " + written.error());
    }
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir() { Remove(); }

  const std::string& path() const { return path_; }

  void Remove() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (ec) Warn("Warning: could not remove " + path_ + ": " + ec.message());
    path_.clear();
  }

 private:
  [[noreturn]] void Fail(const std::string& message) {
    Remove();
    Fatal(message);
  }

  std::string path_;
};

// The status a shell gives for the outcome: the exit code, 128+N for signal N, 127 for a
// program that was not found and 126 for one that could not be started.
int ShellStatus(const platform::ProcessStatus& status) {
  switch (status.kind) {
    case platform::ProcessStatus::Kind::kExited:
      return status.exit_code;
    case platform::ProcessStatus::Kind::kSignaled:
      return 128 + status.signal;
    case platform::ProcessStatus::Kind::kStartFailed:
      return status.start_error.find("not found") != std::string::npos ? 127 : 126;
  }
  return platform::kExitFailure;
}

}  // namespace

void ExecEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "exec -- COMMAND [ARGS...]";
  c->short_help = "Run a command with the environment's variables and files";
  c->long_help =
      "Run COMMAND with the secure environment's variables added to its environment; a "
      "variable of the same name in the calling environment is overridden. The environment's "
      "files are written into a fresh private directory (mode 0700, in memory where the system "
      "offers it), whose path the command finds in qov_SECENV_DIR; the directory is removed "
      "when the command ends, however it ends. The command gets the terminal and its signals "
      "as if it had been started directly, and qov ends with its exit status (128+N when it "
      "was killed by signal N).";
  c->example =
      "  qov secenv exec -e dev -- sh -c 'kubectl --kubeconfig \"$qov_SECENV_DIR/kubeconfig\" get "
      "pods'";
  c->args = cli::MinimumNArgs(1);
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    SecureEnvironment env;
    Prepare(cmd, env);
    LoadExisting(env);
    // Catches the signals from here on, so that the directory is removed on every path.
    platform::ForegroundChild child;
    PrivateDir dir(env);
    if (env.Vars) {
      for (const auto& [name, item] : *env.Vars) {
        // Names written by other tools may not be names an environment can hold.
        if (setenv(name.c_str(), item.Data.value_or("").c_str(), 1) != 0) {
          Warn("Warning: variable " + Quoted(name) +
               " is left out: it is not a valid environment variable name");
        }
      }
    }
    setenv(kDirVariable, dir.path().c_str(), 1);
    platform::ProcessStatus status = child.Run(args);
    dir.Remove();
    if (status.kind == platform::ProcessStatus::Kind::kStartFailed) {
      Warn(status.start_error);
    }
    ExitWith(ShellStatus(status));
  };
}

}  // namespace qov::cmd::secenv
