#include "cmd/commands/uploads/spool.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/fs.h"

namespace qov::cmd::uploads {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 30;

std::string Mebibytes(std::uint64_t bytes) {
  char text[32];
  if (bytes % kMiB == 0) {
    std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes / kMiB));
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
  }
  return text;
}

// A file in `dir` without a name. Where the file system cannot make one, a named file is
// unlinked at once.
std::expected<platform::UniqueFd, std::string> NamelessFile(const std::string& dir) {
  platform::UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid()) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR)
    return std::unexpected(platform::PathError("open", dir, errno));
  std::string name = dir + "/.qov-upload-XXXXXX";
  fd = platform::UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(platform::PathError("open", name, errno));
  ::unlink(name.c_str());
  return fd;
}

// What the spool may still take on the file system of `fd`, with a share of it kept free.
std::uint64_t Spare(int fd) {
  struct statvfs st {};
  // A file system that cannot tell is not held to it; the write errors still stop the spool.
  if (::fstatvfs(fd, &st) != 0) return UINT64_MAX;
  const std::uint64_t available = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  const std::uint64_t reserve =
      std::min(static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize / 20, kMaxReserve);
  return available > reserve ? available - reserve : 0;
}

}  // namespace

std::expected<Spool, std::string> SpoolInput(platform::ByteSource& source, std::string_view what,
                                             std::string dir, std::uint64_t max_bytes) {
  if (dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  const std::string name(what);
  auto refuse = [&](const std::string& why) {
    return std::unexpected(name + ": " + why + "; nothing was sent");
  };
  auto file = NamelessFile(dir);
  if (!file) return refuse("cannot be held for the upload: " + file.error());

  Spool spool{std::move(*file), 0};
  // The free space is read once: what the spool itself takes is counted against it.
  const std::uint64_t spare = Spare(spool.file.get());
  const std::uint64_t limit = std::min(max_bytes, spare);
  std::string piece(std::size_t{64} * 1024, '\0');
  for (;;) {
    auto n = source.Read(piece);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    if (*n > limit - spool.size) {
      if (limit == max_bytes) {
        return refuse("more than the " + Mebibytes(max_bytes) + " an upload over HTTP may hold");
      }
      return refuse("more than the " + Mebibytes(spare) + " that " + dir + " can spare for it");
    }
    auto written = platform::WriteAll(spool.file.get(), std::string_view(piece).substr(0, *n), dir);
    if (!written) return refuse("cannot be held for the upload: " + written.error());
    spool.size += *n;
  }
  if (::lseek(spool.file.get(), 0, SEEK_SET) != 0) {
    return refuse("cannot be held for the upload: " + platform::PathError("lseek", dir, errno));
  }
  return spool;
}

}  // namespace qov::cmd::uploads
