#include "platform/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/byte_source.h"
#include "platform/signals.h"
#include "platform/unique_fd.h"

namespace qov::platform {
namespace {

// Files that no terminating signal may leave behind: temporary files and files a run is still
// making. The handler reads only slots in state kArmed, whose fields are complete, so it needs
// no lock and stays async-signal-safe. It removes a file only while its name still names the
// file that was armed, so that one put there since is left alone.
enum SlotState : int { kFree, kFilling, kArmed };
struct TempSlot {
  std::atomic<int> state{kFree};
  dev_t dev = 0;
  ino_t ino = 0;
  char path[PATH_MAX]{};
};
// Zero-initialised at load time: a constructor would touch every page of it on each start.
constinit TempSlot g_temp_slots[kMaxPendingReplacements];

void RemoveIfStillArmed(const TempSlot& slot) {
  struct stat st;
  if (lstat(slot.path, &st) == 0 && st.st_dev == slot.dev && st.st_ino == slot.ino) {
    unlink(slot.path);
  }
}

extern "C" void RemoveTempsAndDie(int sig) {
  for (TempSlot& slot : g_temp_slots) {
    if (slot.state.load() == kArmed) RemoveIfStillArmed(slot);
  }
  signal(sig, SIG_DFL);
  raise(sig);  // delivered with the default action once the handler returns
}

// Installed once, over the default action only: a signal the user ignores (nohup) stays
// ignored, and a handler of the full-screen list or the password prompt stays theirs.
void InstallCleanupHandlers() {
  static const bool installed = [] {
    for (int sig : TerminatingSignals()) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = RemoveTempsAndDie;
      sigemptyset(&action.sa_mask);
      for (int other : TerminatingSignals()) sigaddset(&action.sa_mask, other);
      action.sa_flags = SA_RESTART;
      sigaction(sig, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// Arms a slot for the file `fd` opened at `path`; -1 when none is free.
int ArmTemp(const std::string& path, int fd) {
  struct stat st;
  if (path.size() >= PATH_MAX || fstat(fd, &st) != 0) return -1;
  for (int i = 0; i < static_cast<int>(std::size(g_temp_slots)); ++i) {
    int expected = kFree;
    if (!g_temp_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    g_temp_slots[i].dev = st.st_dev;
    g_temp_slots[i].ino = st.st_ino;
    std::memcpy(g_temp_slots[i].path, path.c_str(), path.size() + 1);
    g_temp_slots[i].state.store(kArmed);
    return i;
  }
  return -1;
}

// Blocks the cleanup signals for its lifetime, so that a temporary file is never created
// without being armed.
class BlockedCleanupSignals {
 public:
  BlockedCleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : TerminatingSignals()) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockedCleanupSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

std::expected<std::string, std::string> ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char target[PATH_MAX];
    ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) return std::unexpected(PathError("readlink", current, errno));
    target[n] = '\0';
    current = target[0] == '/' ? std::string(target) : DirName(current) + "/" + target;
  }
  return std::unexpected(PathError("open", path, ELOOP));
}

std::expected<void, std::string> WriteAll(int fd, std::string_view data, std::string_view path) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PathError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PathError(std::string_view op, std::string_view path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  std::string out(op);
  out += ' ';
  out += path;
  out += ": ";
  out += reason;
  return out;
}

std::expected<void, std::string> CheckReplaceable(const std::string& path, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return std::unexpected(PathError("open", path, EISDIR));
  // A rename would put a regular file where a device or a FIFO was, for every user of it.
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected("refusing to replace " + path + ": not a regular file");
  }
  // The rename needs only the directory's permission; the file's own says the owner wants it
  // kept as it is.
  if ((st.st_mode & S_IWUSR) == 0) {
    return std::unexpected("refusing to replace " + path + ": the file is read-only");
  }
  return {};
}

std::expected<AtomicFile, std::string> AtomicFile::Create(const std::string& path,
                                                          mode_t new_mode) {
  auto target = ResolveLinks(path);
  if (!target) return std::unexpected(target.error());

  struct stat st;
  bool exists = stat(target->c_str(), &st) == 0;
  if (exists) {
    if (auto replaceable = CheckReplaceable(path, st); !replaceable)
      return std::unexpected(replaceable.error());
  }

  InstallCleanupHandlers();
  std::string temp = DirName(*target) + "/." + BaseName(*target) + ".tmp-XXXXXX";
  int fd, slot;
  {
    BlockedCleanupSignals blocked;
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(PathError("open", path, errno));
    slot = ArmTemp(temp, fd);
  }
  AtomicFile file(fd, path, std::move(*target), std::move(temp), slot);
  if (fchmod(fd, exists ? st.st_mode & 07777 : new_mode) != 0) {
    return std::unexpected(PathError("chmod", path, errno));
  }
  // Only a privileged user can give the file back to another owner; the content matters more.
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    (void)fchown(fd, st.st_uid, st.st_gid);
  }
  return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      signal_slot_(std::exchange(other.signal_slot_, -1)) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
  ForgetTemp();
}

void AtomicFile::ForgetTemp() {
  if (signal_slot_ >= 0) g_temp_slots[std::exchange(signal_slot_, -1)].state.store(kFree);
  temp_.clear();
}

std::expected<CreatedFile, int> CreatedFile::Create(const std::string& path, int flags,
                                                    mode_t mode) {
  InstallCleanupHandlers();
  int fd, slot;
  {
    BlockedCleanupSignals blocked;
    fd = open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errno);
    slot = ArmTemp(path, fd);
  }
  return CreatedFile(fd, path, slot);
}

CreatedFile::CreatedFile(CreatedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      signal_slot_(std::exchange(other.signal_slot_, -1)) {}

CreatedFile::~CreatedFile() {
  if (signal_slot_ >= 0) g_temp_slots[signal_slot_].state.store(kFree);
  if (fd_ >= 0) close(fd_);
}

void CreatedFile::Remove() {
  struct stat ours, named;
  if (fstat(fd_, &ours) == 0 && lstat(path_.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
      ours.st_ino == named.st_ino) {
    unlink(path_.c_str());
  }
}

std::expected<void, std::string> AtomicFile::Commit() {
  if (fsync(fd_) != 0) return std::unexpected(PathError("sync", path_, errno));
  return Publish();
}

std::vector<std::expected<void, std::string>> AtomicFile::CommitAll(std::span<AtomicFile> files) {
  std::vector<std::expected<void, std::string>> results(files.size());
  std::vector<std::pair<dev_t, int>> flushed;  // each file system's flush, with its errno or 0
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    if (fstat(files[i].fd_, &st) != 0) {
      results[i] = std::unexpected(PathError("sync", files[i].path_, errno));
      continue;
    }
    auto done = std::ranges::find(flushed, st.st_dev, &std::pair<dev_t, int>::first);
    if (done == flushed.end()) {
      flushed.emplace_back(st.st_dev, syncfs(files[i].fd_) == 0 ? 0 : errno);
      done = flushed.end() - 1;
    }
    if (done->second != 0) {
      results[i] = std::unexpected(PathError("sync", files[i].path_, done->second));
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (results[i]) results[i] = files[i].Publish();
  }
  return results;
}

std::expected<void, std::string> AtomicFile::Publish() {
  int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) return std::unexpected(PathError("close", path_, errno));
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(PathError("rename", path_, errno));
  }
  ForgetTemp();
  return {};
}

std::expected<FileLock, std::string> FileLock::Acquire(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    return std::unexpected(PathError("lock", path, err));
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

std::expected<void, std::string> WriteFileAtomic(const std::string& path, std::string_view content,
                                                 mode_t new_mode) {
  auto file = AtomicFile::Create(path, new_mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = WriteAll(file->fd(), content, path); !written) return written;
  return file->Commit();
}

std::string FileTooLarge(const std::string& path, std::size_t max_bytes) {
  return PathError("read", path, EFBIG) + " (more than " + std::to_string(max_bytes >> 20) +
         " MiB)";
}

std::expected<std::string, std::string> ReadFile(const std::string& path, std::size_t max_bytes) {
  // Opening a FIFO without a writer would wait for one for ever; read, it is then empty.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(PathError("open", path, errno));
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return std::unexpected(PathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return std::unexpected(PathError("read", path, EISDIR));
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    return std::unexpected(FileTooLarge(path, max_bytes));
  }
  // A device or a FIFO has no size to go by: one byte past the bound tells it is too large.
  // Room for all of it is set aside at once (pages that are never written cost nothing), so
  // that an endless source is not copied from one doubled string to the next.
  FdSource file(fd.get(), path);
  BoundedSource source(file, max_bytes + 1);
  std::string data;
  if (!S_ISREG(st.st_mode)) data.reserve(max_bytes + 1);
  if (auto read = ReadAll(source, data); !read) return std::unexpected(std::move(read.error()));
  if (data.size() > max_bytes) return std::unexpected(FileTooLarge(path, max_bytes));
  if (!S_ISREG(st.st_mode)) data.shrink_to_fit();
  return data;
}

std::expected<void, std::string> MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    auto made = MakeDirectories(parent, mode);
    if (!made) return made;
  }
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    return std::unexpected(PathError("mkdir", path, errno));
  }
  return {};
}

}  // namespace qov::platform
