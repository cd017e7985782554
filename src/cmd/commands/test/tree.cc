#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include "cmd/commands/test/test.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace qov::cmd::test {
namespace {

constexpr std::uint64_t kMegabyte = 1048576;
constexpr std::uint64_t kMinFileSize = 1024;
constexpr std::uint64_t kMaxFileSize = 1048576;
constexpr int kMaxVisits = 4;

// Room a tree of `budget` bytes needs besides its content: the partly used last block of every
// file and the directories (about 2% in all), and a share of the file system left free for
// everything else on it.
std::uint64_t SpaceNeeded(std::uint64_t budget, const FreeSpace& fs) {
  std::uint64_t overhead = std::max(budget / 50, kMegabyte);
  std::uint64_t reserve = std::min(fs.size / 20, std::uint64_t{1} << 30);
  return budget + overhead + reserve;
}

std::string Megabytes(std::uint64_t bytes) {
  return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB";
}

// The directories of `path`, deepest first, that do not exist yet; and the nearest that does,
// or nothing when the search stopped on another error (which creating the tree will report).
std::pair<std::vector<std::string>, std::optional<std::string>> MissingDirectories(
    std::string path) {
  std::vector<std::string> missing;
  while (!path.empty()) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return {missing, path};
    if (errno != ENOENT) return {missing, std::nullopt};
    missing.push_back(path);
    path = platform::DirName(path);
  }
  return {missing, std::nullopt};
}

// xoshiro256** (Blackman and Vigna), its state filled by SplitMix64. Both are defined by their
// arithmetic alone, and the draws below are written out here rather than taken from
// std::uniform_*_distribution, whose numbers the standard leaves to each library: so a seed
// makes the same tree with any compiler, library and machine.
class Random {
 public:
  explicit Random(std::uint64_t seed) {
    for (std::uint64_t& word : state_) {
      seed += 0x9e3779b97f4a7c15;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
      z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
      word = z ^ (z >> 31);
    }
  }

  std::uint64_t Next() {
    std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
    std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = std::rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, 1), from the top 53 bits.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // Uniform in [low, high]; numbers past the last whole multiple of the range are drawn again,
  // so that no value is favoured.
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
    std::uint64_t range = high - low + 1;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                          std::numeric_limits<std::uint64_t>::max() % range;
    std::uint64_t x = Next();
    while (x >= limit) x = Next();
    return low + x % range;
  }

  // The numbers drawn as bytes in little-endian order, whatever the machine's order.
  void Fill(char* data, std::size_t size) {
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) Put(data + at, 8);
    if (at < size) Put(data + at, size - at);
  }

 private:
  void Put(char* data, std::size_t count) {
    std::uint64_t x = Next();
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    std::memcpy(data, &x, count);
  }

  std::uint64_t state_[4];
};

class TreeBuilder {
 public:
  TreeBuilder(std::uint64_t budget, std::uint64_t seed, const TreeOptions& options)
      : budget_(budget), random_(seed), progress_(options.progress), signals_(options.signals) {
    // Its own stream, so that the content's numbers are not the names' and sizes'.
    if (options.seed) content_.emplace(random_.Next());
  }

  std::expected<void, std::string> Build(const std::string& root,
                                         const std::vector<std::string>& missing) {
    if (auto made = platform::MakeDirectories(root, 0755); !made) {
      return std::unexpected(made.error() + Removed(0, RemoveEmpty(missing), ""));
    }
    // The directories above the root may be reached through links (the user's choice); the
    // root itself is not, since in a shared directory such as /tmp another user may have put
    // a link where it goes.
    platform::UniqueFd dir(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
      int err = errno;
      struct stat st {};
      std::string why = lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                            ? "refusing to create the tree at " + root + ": it is a symbolic link"
                            : platform::PathError("open", root, err);
      return std::unexpected(why + Removed(0, RemoveEmpty(missing), ""));
    }
    while (Remaining() >= kMinFileSize) {
      if (auto visited = Visit(dir.get(), root, ""); !visited) {
        return std::unexpected(visited.error() + RemoveCreated(dir.get(), root, missing));
      }
    }
    // Told to end after the last write: the run is undone all the same.
    if (auto stop = Interrupted(); !stop) {
      return std::unexpected(stop.error() + RemoveCreated(dir.get(), root, missing));
    }
    return {};
  }

 private:
  struct Entry {
    std::string path;  // relative to the root
    bool directory;
  };

  std::uint64_t Remaining() const { return budget_ - written_; }

  // Fails once a terminating signal has been put off, so that the run stops and cleans up.
  std::expected<void, std::string> Interrupted() const {
    int sig = signals_ != nullptr ? signals_->received() : 0;
    if (sig == 0) return {};
    const char* abbrev = sigabbrev_np(sig);
    return std::unexpected(abbrev != nullptr ? std::string("interrupted by SIG") + abbrev
                                             : "interrupted by signal " + std::to_string(sig));
  }

  // `rel` is the directory's path below the root: empty, or ending in "/".
  std::expected<void, std::string> Visit(int dir, const std::string& path, const std::string& rel) {
    if (auto stop = Interrupted(); !stop) return stop;
    double f = random_.Unit();
    if (f < 0.7 || Remaining() < kMinFileSize) return MakeFile(dir, path, rel);
    return MakeDirectory(dir, path, rel);
  }

  std::expected<void, std::string> MakeFile(int dir, const std::string& path,
                                            const std::string& rel) {
    std::uint64_t remaining = Remaining();
    if (remaining < kMinFileSize) return {};
    std::uint64_t limit = random_.Between(0, kMaxFileSize - kMinFileSize) + kMinFileSize;
    std::string name = "file_" + std::to_string(DrawNumber()) + ".dat";
    std::string file_path = path + "/" + name;

    // Created afresh when it can be, so that a failure later knows what is this run's to remove;
    // a name that exists already is emptied and rewritten.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(dir, name.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      if (created_names_.insert(rel + name).second) created_.push_back({rel + name, false});
    } else if (errno == EEXIST) {
      fd = openat(dir, name.c_str(), kFlags | O_TRUNC);
    }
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

  std::expected<void, std::string> MakeDirectory(int parent, const std::string& path,
                                                 const std::string& rel) {
    std::string name = "dir_" + std::to_string(DrawNumber());
    std::string dir_path = path + "/" + name;
    if (mkdirat(parent, name.c_str(), 0755) == 0) {
      created_.push_back({rel + name, true});
    } else if (errno != EEXIST) {
      return std::unexpected(platform::PathError("mkdir", dir_path, errno));
    }
    platform::UniqueFd dir(
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(platform::PathError("open", dir_path, errno));

    // The bound is drawn afresh before every visit, and never exceeds kMaxVisits.
    for (int visits = 0;; ++visits) {
      auto bound = static_cast<int>(random_.Between(1, kMaxVisits));
      if (visits >= bound || written_ >= budget_) break;
      if (auto visited = Visit(dir.get(), dir_path, rel + name + "/"); !visited) return visited;
    }
    return {};
  }

  std::uint64_t DrawNumber() { return random_.Between(0, 999999); }

  // Streams `size` bytes into the file: from the kernel's secure random source, or from the
  // seeded generator when the tree is to be made again.
  std::expected<void, std::string> FillRandom(int fd, std::uint64_t size, const std::string& path) {
    while (size > 0) {
      if (auto stop = Interrupted(); !stop) return stop;
      size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(size, sizeof buffer_));
      ssize_t got = static_cast<ssize_t>(chunk);
      if (content_) {
        content_->Fill(buffer_, chunk);
      } else {
        got = getrandom(buffer_, chunk, 0);
      }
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

  // Removes what this run created below the root, newest first so that a directory is empty
  // when its turn comes, then the directories made for the root itself. Returns the text that
  // ends the error message.
  std::string RemoveCreated(int root_fd, const std::string& root,
                            const std::vector<std::string>& missing) {
    std::string failure;
    int files = 0, dirs = 0;
    for (const auto& entry : std::views::reverse(created_)) {
      std::string name = platform::BaseName(entry.path);
      auto parent = OpenBelow(root_fd, platform::DirName(entry.path));
      int rc =
          parent ? unlinkat(parent->get(), name.c_str(), entry.directory ? AT_REMOVEDIR : 0) : -1;
      if (rc == 0) {
        ++(entry.directory ? dirs : files);
      } else if (failure.empty()) {
        failure = platform::PathError(entry.directory ? "rmdir" : "remove", root + "/" + entry.path,
                                      parent ? errno : parent.error());
      }
    }
    return Removed(files, dirs + RemoveEmpty(missing), failure);
  }

  static std::string Removed(int files, int dirs, const std::string& failure) {
    if (files == 0 && dirs == 0 && failure.empty()) return "";
    std::string text = "; removed the " + std::to_string(files) + " files and " +
                       std::to_string(dirs) + " directories this run had created";
    return failure.empty() ? text : text + ", but not everything: " + failure;
  }

  // Opens a directory below the root without following links; the errno on failure.
  std::expected<platform::UniqueFd, int> OpenBelow(int root_fd, const std::string& rel) {
    platform::UniqueFd dir(fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
    std::string::size_type start = 0;
    while (dir.valid() && start < rel.size()) {
      std::string::size_type slash = rel.find('/', start);
      if (slash == std::string::npos) slash = rel.size();
      std::string part = rel.substr(start, slash - start);
      dir = platform::UniqueFd(
          openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      start = slash + 1;
    }
    if (!dir.valid()) return std::unexpected(errno);
    return dir;
  }

  // Removes the directories made to reach the root, deepest first, while they are empty; how
  // many went.
  static int RemoveEmpty(const std::vector<std::string>& missing) {
    int count = 0;
    for (const std::string& dir : missing) {
      if (rmdir(dir.c_str()) != 0) break;
      ++count;
    }
    return count;
  }

  std::uint64_t budget_;
  std::uint64_t written_ = 0;
  Random random_;
  std::optional<Random> content_;  // with a seed
  const TreeProgress& progress_;
  const platform::DeferredSignals* signals_;
  std::vector<Entry> created_;
  std::set<std::string> created_names_;  // files of created_, which a name drawn again finds
  char buffer_[65536];
};

}  // namespace

std::expected<FreeSpace, std::string> FileSystemFreeSpace(const std::string& path) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0)
    return std::unexpected(platform::PathError("statvfs", path, errno));
  return FreeSpace{static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize,
                   static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize};
}

std::expected<void, std::string> CreateTestTree(const std::string& root, std::int64_t size_mb,
                                                const TreeOptions& options) {
  if (size_mb <= 0) return std::unexpected(std::string("size must be positive"));
  if (static_cast<std::uint64_t>(size_mb) > std::numeric_limits<std::uint64_t>::max() / kMegabyte) {
    return std::unexpected("a size of " + std::to_string(size_mb) + " MB is too large");
  }
  const std::uint64_t budget = static_cast<std::uint64_t>(size_mb) * kMegabyte;

  auto [missing, existing] = MissingDirectories(root);
  if (existing && options.free_space) {
    // A file system that cannot say what it has left is not refused for it.
    if (auto fs = options.free_space(*existing); fs) {
      std::uint64_t needed = SpaceNeeded(budget, *fs);
      if (needed > fs->available) {
        return std::unexpected("not enough free space for a " + std::to_string(size_mb) +
                               " MB tree at " + root + ": " + Megabytes(fs->available) + " free, " +
                               Megabytes(needed) +
                               " needed with the room kept free; nothing was created");
      }
    }
  }

  std::uint64_t seed;
  if (options.seed) {
    seed = *options.seed;
  } else {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) | device();
  }
  TreeBuilder builder(budget, seed, options);
  return builder.Build(root, missing);
}

}  // namespace qov::cmd::test
