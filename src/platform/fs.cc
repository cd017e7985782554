#include "platform/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qov::platform {
namespace {

std::string DirName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links at the path itself (not its directories) to the file they name,
// which may not exist yet.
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

}  // namespace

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

std::expected<AtomicFile, std::string> AtomicFile::Create(const std::string& path,
                                                          mode_t new_mode) {
  auto target = ResolveLinks(path);
  if (!target) return std::unexpected(target.error());

  struct stat st;
  bool exists = stat(target->c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return std::unexpected(PathError("open", path, EISDIR));

  std::string temp = DirName(*target) + "/." + BaseName(*target) + ".tmp-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  AtomicFile file(fd, path, std::move(*target), std::move(temp));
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
      temp_(std::exchange(other.temp_, std::string())) {}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

std::expected<void, std::string> AtomicFile::Commit() {
  if (fsync(fd_) != 0) return std::unexpected(PathError("sync", path_, errno));
  int fd = std::exchange(fd_, -1);
  if (close(fd) != 0) return std::unexpected(PathError("close", path_, errno));
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    return std::unexpected(PathError("rename", path_, errno));
  }
  temp_.clear();
  return {};
}

std::expected<void, std::string> WriteFileAtomic(const std::string& path, std::string_view content,
                                                 mode_t new_mode) {
  auto file = AtomicFile::Create(path, new_mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = WriteAll(file->fd(), content, path); !written) return written;
  return file->Commit();
}

std::expected<std::string, std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return std::unexpected(PathError("read", path, EISDIR));
  }
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return std::unexpected(PathError("read", path, err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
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
