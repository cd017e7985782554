// File helpers that never leave a half-written file behind.
#ifndef QOV_PLATFORM_FS_H_
#define QOV_PLATFORM_FS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qov::platform {

// A file being replaced atomically: its new content goes to a temporary file in the same
// directory, which Commit() flushes to disk and renames over the path, then flushes the
// directory. The temporary file has no name until it is renamed (O_TMPFILE), so that nothing of
// it stays behind however the process ends; where the file system cannot make such a file, it
// gets a hidden name beside the target. An existing file keeps its mode, its extended attributes
// (its ACLs among them) and its owner where we may set it; a new one gets `new_mode`. When the
// path is a symbolic link, its target is replaced (or created) and the link stays. A target
// that is not a regular file (a device, a FIFO, a directory) or that its owner may not write is
// refused and left alone. Dropped without Commit(), the temporary file is removed and the path
// is untouched; a terminating signal meanwhile removes a named one too, and then ends the
// process as the signal would (for at most kMaxPendingReplacements at once). Movable, not
// copyable.
// How many AtomicFiles and CreatedFiles the signal handler covers at once.
inline constexpr std::size_t kMaxPendingReplacements = 64;

class AtomicFile {
 public:
  static std::expected<AtomicFile, std::string> Create(const std::string& path,
                                                       mode_t new_mode = 0600);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile();

  int fd() const { return fd_; }
  // True while the temporary file has a name that SIGKILL would leave behind.
  bool named() const { return !temp_.empty(); }
  std::expected<void, std::string> Commit();
  // Commits several at once: each file is flushed (their writes started together), then renamed,
  // then each directory they are in is flushed once. The results follow the files' order; a file
  // whose flush or rename failed keeps its old content; one whose directory's flush failed has
  // its new content, which a crash may still undo.
  static std::vector<std::expected<void, std::string>> CommitAll(std::span<AtomicFile> files);

 private:
  AtomicFile(int fd, std::string path, std::string target, std::string temp, int slot)
      : fd_(fd),
        path_(std::move(path)),
        target_(std::move(target)),
        temp_(std::move(temp)),
        signal_slot_(slot) {}
  // Names the flushed temporary file if it has no name yet, closes it and renames it over the
  // target.
  std::expected<void, std::string> Publish();
  std::expected<void, std::string> NameTemp();
  void ForgetTemp();
  int fd_;
  std::string path_;    // as the caller named it, for messages
  std::string target_;  // the file that is replaced
  std::string temp_;    // the temporary file's name, if it has one; removed unless renamed
  int signal_slot_;     // where the signal handler finds temp_, or -1
};

// A file a run makes under a name it was given, which no terminating signal may leave behind:
// until the object is dropped, such a signal removes it, as it removes an AtomicFile's temporary
// file, and then ends the process as the signal would. Created with O_CREAT | O_EXCL, so never
// through a link and never over a file that was there. Dropped, it is closed and stays.
// Movable, not copyable.
class CreatedFile {
 public:
  // `flags` are open(2)'s access flags and options; errno's value on failure (EEXIST when
  // something is at the name).
  static std::expected<CreatedFile, int> Create(const std::string& path, int flags, mode_t mode);
  CreatedFile(CreatedFile&& other) noexcept;
  CreatedFile& operator=(CreatedFile&&) = delete;
  ~CreatedFile();

  int fd() const { return fd_; }
  // Removes the file now, if its name still names it.
  void Remove();

 private:
  CreatedFile(int fd, std::string path, int slot)
      : fd_(fd), path_(std::move(path)), signal_slot_(slot) {}
  int fd_;
  std::string path_;
  int signal_slot_;  // where the signal handler finds the file, or -1
};

// Why an AtomicFile would refuse to replace the existing file `st` describes (named `path` in
// the message): a directory, a file that is not a regular file, or one its owner may not write.
std::expected<void, std::string> CheckReplaceable(const std::string& path, const struct stat& st);

// Why an AtomicFile could not make its temporary file beside `target` (a path with its links
// resolved, named `path` in the message): its directory may not be written to by us.
std::expected<void, std::string> CheckDirectoryWritable(const std::string& path,
                                                        const std::string& target);

// An exclusive advisory lock (flock) on a lock file, held until the object is dropped. Runs
// that change the same files take it around their load-modify-save so that they take turns.
// Movable, not copyable.
class FileLock {
 public:
  // Creates the lock file (0600) if needed, never through a symbolic link, and waits for the
  // lock.
  static std::expected<FileLock, std::string> Acquire(const std::string& path);
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

// Follows symbolic links at the path itself (not its directories) to the file they name, which
// may not exist yet.
std::expected<std::string, std::string> ResolveLinks(const std::string& path);

// Replaces the file's content atomically through an AtomicFile. Errors read like
// "open <path>: <reason>".
std::expected<void, std::string> WriteFileAtomic(const std::string& path, std::string_view content,
                                                 mode_t new_mode = 0600);

// The most a file read whole may hold: far above any settings, aliases or kubeconfig file a
// person keeps, far below what a link to /dev/zero would fill memory with.
inline constexpr std::size_t kMaxReadBytes = std::size_t{64} << 20;

// The whole file. Errors read like "open <path>: <reason>". A FIFO that no one writes to reads
// as empty instead of blocking. A file of more than `max_bytes` is refused ("read <path>: File
// too large (more than 64 MiB)"): a regular file by its size, before it is read; a device or a
// FIFO once that much has come.
std::expected<std::string, std::string> ReadFile(const std::string& path,
                                                 std::size_t max_bytes = kMaxReadBytes);

// The error ReadFile gives for a file of more than `max_bytes`, for a caller that words that case
// its own way.
std::string FileTooLarge(const std::string& path, std::size_t max_bytes);

// Writes all of `data` to `fd`, retrying short writes. Errors read like "write <path>: <reason>".
std::expected<void, std::string> WriteAll(int fd, std::string_view data, std::string_view path);

// mkdir -p with the given mode for the directories it creates.
std::expected<void, std::string> MakeDirectories(const std::string& path, mode_t mode = 0700);

// The part of a path after its last slash: "a/b/c.txt" -> "c.txt", "a/" -> "".
std::string BaseName(const std::string& path);

// The part before the last slash: "a/b/c.txt" -> "a/b", "/c" -> "/", "c" -> ".".
std::string DirName(const std::string& path);

// "<op> <path>: <strerror(err)>", the form every file error here takes.
std::string PathError(std::string_view op, std::string_view path, int err);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_FS_H_
