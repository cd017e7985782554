/*
 * Forks a helper process that makes a directory on request and deletes it when its socket reads as
 * closed. Start() only forks; Create() sends one byte and reads back an errno value and, on
 * success, the finished path. WriteNewFile() works through the descriptor that Create() opened, so
 * it needs a successful Create() first. Remove(), which the destructor also runs, deletes the
 * directory, closes the socket and reaps the helper, in that order.
 */
#include "platform/guarded_dir.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/fs.h"
#include "platform/signals.h"

namespace qov::platform {
namespace {

bool InMemory(const std::string& dir) {
  struct statfs fs;
  if (dir.empty() || statfs(dir.c_str(), &fs) != 0) return false;
  return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

// Reads exactly `size` bytes unless the other end closes first; false then.
bool ReadExactly(int fd, void* buffer, std::size_t size) {
  auto* at = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A failed send is dropped silently; Create() notices it when its next read comes up short.
// MSG_NOSIGNAL makes a closed other end an error return instead of a SIGPIPE.
void SendAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The guardian's life: one request, the directory, then the wait for the other end to close.
[[noreturn]] void Guard(int socket, std::string path) {
  // With the socket at 5 this closes 0 to 4 and the next call 6 upward. At 0 nothing lies below,
  // and 0 - 1 would wrap to the largest unsigned value and close the socket too.
  if (socket > 0) close_range(0, static_cast<unsigned>(socket) - 1, 0);
  close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);
  setsid();
  for (int sig : TerminatingSignals()) signal(sig, SIG_IGN);

  // The other end closed without asking for a directory, so there is nothing to remove.
  char request;
  if (!ReadExactly(socket, &request, 1)) _exit(0);
  int err = mkdtemp(path.data()) != nullptr ? 0 : errno;
  struct stat made {};
  if (err == 0 && lstat(path.c_str(), &made) != 0) err = errno;
  SendAll(socket, &err, sizeof err);
  if (err != 0) _exit(0);
  // No length is sent: mkdtemp fills in the six X's in place, so the path is as long as the
  // template Create() holds, 19 bytes for "/dev/shm/qov-XXXXXX".
  SendAll(socket, path.data(), path.size());

  char ignored[64];
  for (;;) {
    ssize_t n = read(socket, ignored, sizeof ignored);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  // Only the directory made here: the owner may have removed it and the name been taken again.
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0 && S_ISDIR(now.st_mode) && now.st_dev == made.st_dev &&
      now.st_ino == made.st_ino) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  _exit(0);
}

}  // namespace

std::expected<GuardedDirectory, std::string> GuardedDirectory::Start(const std::string& base,
                                                                     std::string_view prefix) {
  std::string path = base + "/" + std::string(prefix) + "XXXXXX";
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::unexpected(PathError("socketpair for", path, errno));
  }
  UniqueFd ours(ends[0]), theirs(ends[1]);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return std::unexpected(PathError("fork for", path, errno));
  if (pid == 0) {
    // A copy of our end left open in the child would keep its own read from ever seeing the close.
    ours = UniqueFd();
    Guard(theirs.release(), path);
  }
  return GuardedDirectory(pid, std::move(ours), std::move(path));
}

// The source must end up with no pid and an empty path, or its destructor would delete the
// directory the new object now owns.
GuardedDirectory::GuardedDirectory(GuardedDirectory&& other) noexcept
    : guardian_(std::exchange(other.guardian_, -1)),
      socket_(std::move(other.socket_)),
      template_(std::move(other.template_)),
      path_(std::exchange(other.path_, std::string())),
      dir_(std::move(other.dir_)) {}

GuardedDirectory::~GuardedDirectory() { (void)Remove(); }

// Call it once per object: the guardian answers one request and discards later bytes.
std::expected<std::string, std::string> GuardedDirectory::Create() {
  const char request = 'c';
  SendAll(socket_.get(), &request, 1);
  int err = 0;
  std::string path(template_.size(), '\0');
  if (!ReadExactly(socket_.get(), &err, sizeof err) ||
      (err == 0 && !ReadExactly(socket_.get(), path.data(), path.size()))) {
    return std::unexpected("mkdir " + template_ + ": the directory's guardian process ended");
  }
  if (err != 0) return std::unexpected(PathError("mkdir", template_, err));
  // Set before the checks below, so that Remove() still deletes the directory when one of them
  // fails.
  path_ = path;
  dir_ = UniqueFd(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir_.valid()) return std::unexpected(PathError("open", path_, errno));
  struct stat st {};
  if (fstat(dir_.get(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    return std::unexpected("open " + path_ + ": not a private directory of this user");
  }
  return path_;
}

std::expected<void, std::string> GuardedDirectory::WriteNewFile(const std::string& name,
                                                                std::string_view data) {
  std::string file = path_ + "/" + name;
  UniqueFd fd(
      openat(dir_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(PathError("create", file, errno));
  return WriteAll(fd.get(), data, file);
}

std::expected<void, std::string> GuardedDirectory::Remove() {
  std::error_code ec;
  // Emptying path_ first makes a second call, such as the destructor's, remove nothing.
  std::string removed = std::exchange(path_, std::string());
  dir_ = UniqueFd();
  if (!removed.empty()) std::filesystem::remove_all(removed, ec);
  // The guardian finds the directory gone (or, where this failed, tries again) and ends.
  socket_ = UniqueFd();
  if (guardian_ > 0) {
    while (waitpid(guardian_, nullptr, 0) < 0 && errno == EINTR) {
    }
    guardian_ = -1;
  }
  if (ec) return std::unexpected("remove " + removed + ": " + ec.message());
  return {};
}

DirectoryBase ChooseDirectoryBase() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // An unset variable becomes an empty string, which InMemory() turns down.
  for (const std::string& dir : {std::string(runtime ? runtime : ""), std::string("/dev/shm")}) {
    if (InMemory(dir) && access(dir.c_str(), W_OK | X_OK) == 0) return {dir, true};
  }
  const char* tmp = getenv("TMPDIR");
  return {tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", false};
}

}  // namespace qov::platform
