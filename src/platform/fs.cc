#include "platform/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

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

// The hidden temporary name beside `target`, ending in `suffix`, cut so that it fits in a
// directory entry however long the target's own name is.
std::string TempName(const std::string& target, std::string_view suffix) {
  std::string base = BaseName(target);
  const std::size_t room = NAME_MAX - std::string_view("..tmp-").size() - suffix.size();
  if (base.size() > room) base.resize(room);
  return DirName(target) + "/." + base + ".tmp-" + std::string(suffix);
}

// Six random letters and digits, as mkostemp puts in its name.
std::string RandomSuffix() {
  static constexpr std::string_view kChars =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Unpredictable enough to avoid a clash: a clash is retried.
    auto seed = static_cast<std::uint64_t>(getpid()) * 0x9e3779b97f4a7c15u ^
                reinterpret_cast<std::uintptr_t>(&bytes);
    std::memcpy(bytes, &seed, sizeof bytes);
  }
  std::string out;
  for (unsigned char b : bytes) out += kChars[b % kChars.size()];
  return out;
}

// An unnamed file is named through its /proc/self/fd link, so it is made only where that is
// there.
bool CanNameUnnamedFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// What a call that fills a buffer of the size it first reports gives; retried while that size
// grows between the two calls.
template <typename Fill>
std::expected<std::string, int> SizedRead(Fill fill) {
  for (;;) {
    ssize_t size = fill(nullptr, 0);
    if (size < 0) return std::unexpected(errno);
    std::string out(static_cast<std::size_t>(size), '\0');
    ssize_t n = fill(out.data(), out.size());
    if (n >= 0) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    if (errno != ERANGE) return std::unexpected(errno);
  }
}

// Gives `to` the extended attributes of the file `from` (named `path` in messages). The ACLs
// (system.*) and the user's own (user.*) must come along, or the replacement would lose them;
// the others (security.*, trusted.*) need privileges we may not have, and come along where they
// can, as the owner does.
std::expected<void, std::string> CopyAttributes(const std::string& from, int to,
                                                const std::string& path) {
  auto names =
      SizedRead([&](char* buf, std::size_t size) { return listxattr(from.c_str(), buf, size); });
  if (!names) {
    if (names.error() == ENOTSUP) return {};
    return std::unexpected(PathError("list the attributes of", path, names.error()));
  }
  for (std::size_t at = 0; at < names->size(); at = names->find('\0', at) + 1) {
    const char* name = names->c_str() + at;
    std::string_view n(name);
    const bool must_keep = n.starts_with("user.") || n.starts_with("system.");
    auto value = SizedRead(
        [&](char* buf, std::size_t size) { return getxattr(from.c_str(), name, buf, size); });
    int err = value ? 0 : value.error();
    if (value && fsetxattr(to, name, value->data(), value->size(), 0) != 0) err = errno;
    // An attribute removed meanwhile is not there to keep.
    if (err != 0 && err != ENODATA && must_keep) {
      return std::unexpected(PathError("copy attribute " + std::string(n) + " of", path, err));
    }
  }
  return {};
}

// Flushes the directory `dir`, so that a rename in it lasts. A file system that cannot flush a
// directory says EINVAL: it has nothing to flush.
std::expected<void, std::string> SyncDirectory(const std::string& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(PathError("open", dir, errno));
  if (fsync(fd.get()) != 0 && errno != EINVAL) {
    return std::unexpected(PathError("sync", dir, errno));
  }
  return {};
}

// strerror's text, starting in lower case.
std::string LowercaseReason(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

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
  std::string out(op);
  out += ' ';
  out += path;
  out += ": ";
  out += LowercaseReason(err);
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

std::expected<void, std::string> CheckDirectoryWritable(const std::string& path,
                                                        const std::string& target) {
  std::string dir = DirName(target);
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return std::unexpected("refusing to replace " + path + ": cannot write to its directory " +
                           dir + " (" + LowercaseReason(errno) + ")");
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
  int fd = -1, slot = -1;
  std::string temp;
  if (CanNameUnnamedFiles()) {
    fd = open(DirName(*target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // A file system without unnamed files says so by one of these.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return std::unexpected(PathError("open", path, errno));
    }
  }
  if (fd < 0) {
    temp = TempName(*target, "XXXXXX");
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
  if (exists) {
    if (auto copied = CopyAttributes(file.target_, fd, path); !copied) {
      return std::unexpected(copied.error());
    }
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
  if (auto published = Publish(); !published) return published;
  return SyncDirectory(DirName(target_));
}

std::vector<std::expected<void, std::string>> AtomicFile::CommitAll(std::span<AtomicFile> files) {
  // Every file's writes are under way before the first flush waits for its own.
  for (const AtomicFile& file : files) sync_file_range(file.fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  std::vector<std::expected<void, std::string>> results(files.size());
  std::vector<std::string> dirs;  // each file's directory, once it is renamed there
  std::vector<std::size_t> dir_of(files.size(), SIZE_MAX);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (fsync(files[i].fd_) != 0) {
      results[i] = std::unexpected(PathError("sync", files[i].path_, errno));
      continue;
    }
    results[i] = files[i].Publish();
    if (!results[i]) continue;
    std::string dir = DirName(files[i].target_);
    auto found = std::ranges::find(dirs, dir);
    dir_of[i] = static_cast<std::size_t>(found - dirs.begin());
    if (found == dirs.end()) dirs.push_back(std::move(dir));
  }
  for (std::size_t d = 0; d < dirs.size(); ++d) {
    auto synced = SyncDirectory(dirs[d]);
    if (synced) continue;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (dir_of[i] == d) results[i] = std::unexpected(synced.error());
    }
  }
  return results;
}

// Links the unnamed temporary file under a hidden name beside the target, armed for the signal
// handler, so that it can be renamed over the target.
std::expected<void, std::string> AtomicFile::NameTemp() {
  const std::string link = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempName(target_, RandomSuffix());
    BlockedCleanupSignals blocked;
    int slot = ArmTemp(name, fd_);
    if (linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = std::move(name);
      signal_slot_ = slot;
      return {};
    }
    int err = errno;
    if (slot >= 0) g_temp_slots[slot].state.store(kFree);
    if (err != EEXIST) return std::unexpected(PathError("link", path_, err));
  }
  return std::unexpected(PathError("link", path_, EEXIST));
}

std::expected<void, std::string> AtomicFile::Publish() {
  if (temp_.empty()) {
    if (auto named = NameTemp(); !named) return named;
  }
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
