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
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  std::string out(op);
  out += ' ';
  out += path;
  out += ": ";
  out += reason;
  return out;
}

std::expected<void, std::string> WriteFileAtomic(const std::string& path, std::string_view content,
                                                 mode_t new_mode) {
  auto target = ResolveLinks(path);
  if (!target) return std::unexpected(target.error());

  mode_t mode = new_mode;
  struct stat st;
  if (stat(target->c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::unexpected(PathError("open", path, EISDIR));
    mode = st.st_mode & 07777;
  }

  std::string tmp = DirName(*target) + "/." + BaseName(*target) + ".tmp-XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));

  auto fail = [&](std::string error) {
    close(fd);
    unlink(tmp.c_str());
    return std::unexpected(std::move(error));
  };
  if (fchmod(fd, mode) != 0) return fail(PathError("chmod", path, errno));
  if (auto written = WriteAll(fd, content, path); !written) return fail(written.error());
  if (fsync(fd) != 0) return fail(PathError("sync", path, errno));
  if (close(fd) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(PathError("close", path, err));
  }
  if (rename(tmp.c_str(), target->c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(PathError("rename", path, err));
  }
  return {};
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
