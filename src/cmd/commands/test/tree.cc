#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "cmd/commands/test/test.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace qov::cmd::test {
namespace {

constexpr std::uint64_t kMegabyte = 1048576;
constexpr std::uint64_t kMinFileSize = 1024;
constexpr std::uint64_t kMaxFileSize = 1048576;
constexpr int kMaxVisits = 4;

class TreeBuilder {
 public:
  TreeBuilder(std::uint64_t budget, std::uint64_t seed, const TreeProgress& progress)
      : budget_(budget), random_(seed), progress_(progress) {}

  std::expected<void, std::string> Build(const std::string& root) {
    if (auto made = platform::MakeDirectories(root, 0755); !made) return made;
    // The root is the user's choice and may be reached through a link; nothing below it is.
    platform::UniqueFd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(platform::PathError("open", root, errno));
    while (Remaining() >= kMinFileSize) {
      if (auto visited = Visit(dir.get(), root); !visited) return visited;
    }
    return {};
  }

 private:
  std::uint64_t Remaining() const { return budget_ - written_; }

  std::expected<void, std::string> Visit(int dir, const std::string& path) {
    double f = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    if (f < 0.7 || Remaining() < kMinFileSize) return MakeFile(dir, path);
    return MakeDirectory(dir, path);
  }

  std::expected<void, std::string> MakeFile(int dir, const std::string& path) {
    std::uint64_t remaining = Remaining();
    if (remaining < kMinFileSize) return {};
    std::uint64_t limit =
        std::uniform_int_distribution<std::uint64_t>(0, kMaxFileSize - kMinFileSize)(random_) +
        kMinFileSize;
    std::string name = "file_" + std::to_string(DrawNumber()) + ".dat";
    std::string file_path = path + "/" + name;

    int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(platform::PathError("open", file_path, errno));
    std::uint64_t size = std::min(remaining, limit);
    auto filled = FillRandom(fd, size, file_path);
    if (close(fd) != 0 && filled) {
      filled = std::unexpected(platform::PathError("close", file_path, errno));
    }
    if (!filled) return filled;
    written_ += size;
    if (progress_) progress_(written_, budget_);
    return {};
  }

  std::expected<void, std::string> MakeDirectory(int parent, const std::string& path) {
    std::string name = "dir_" + std::to_string(DrawNumber());
    std::string dir_path = path + "/" + name;
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
      return std::unexpected(platform::PathError("mkdir", dir_path, errno));
    }
    platform::UniqueFd dir(
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(platform::PathError("open", dir_path, errno));

    // The bound is drawn afresh before every visit, and never exceeds kMaxVisits.
    for (int visits = 0;; ++visits) {
      int bound = std::uniform_int_distribution<int>(1, kMaxVisits)(random_);
      if (visits >= bound || written_ >= budget_) break;
      if (auto visited = Visit(dir.get(), dir_path); !visited) return visited;
    }
    return {};
  }

  int DrawNumber() { return std::uniform_int_distribution<int>(0, 999999)(random_); }

  // Streams `size` bytes from the kernel's secure random source into the file.
  std::expected<void, std::string> FillRandom(int fd, std::uint64_t size, const std::string& path) {
    while (size > 0) {
      size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(size, sizeof buffer_));
      ssize_t got = getrandom(buffer_, chunk, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(platform::PathError("getrandom for", path, errno));
      }
      if (auto w =
              platform::WriteAll(fd, std::string_view(buffer_, static_cast<size_t>(got)), path);
          !w) {
        return w;
      }
      size -= static_cast<std::uint64_t>(got);
    }
    return {};
  }

  std::uint64_t budget_;
  std::uint64_t written_ = 0;
  std::mt19937_64 random_;
  const TreeProgress& progress_;
  char buffer_[65536];
};

}  // namespace

std::expected<void, std::string> CreateTestTree(const std::string& root, std::int64_t size_mb,
                                                std::optional<std::uint64_t> seed,
                                                const TreeProgress& progress) {
  if (size_mb <= 0) return std::unexpected(std::string("size must be positive"));
  if (static_cast<std::uint64_t>(size_mb) > std::numeric_limits<std::uint64_t>::max() / kMegabyte) {
    return std::unexpected("a size of " + std::to_string(size_mb) + " MB is too large");
  }
  std::uint64_t actual_seed;
  if (seed) {
    actual_seed = *seed;
  } else {
    std::random_device device;
    actual_seed = (static_cast<std::uint64_t>(device()) << 32) | device();
  }
  TreeBuilder builder(static_cast<std::uint64_t>(size_mb) * kMegabyte, actual_seed, progress);
  return builder.Build(root);
}

}  // namespace qov::cmd::test
