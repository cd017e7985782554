// A private directory that does not outlive the process, however the process ends.
#ifndef QOV_PLATFORM_GUARDED_DIR_H_
#define QOV_PLATFORM_GUARDED_DIR_H_

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace qov::platform {

// A guardian process, started by Start() as a copy of this one (so start it before the process
// holds anything secret), makes a fresh directory of mode 0700 when asked (Create()) and
// removes it with everything in it as soon as this process's end of a socket between them
// closes: when this process calls Remove() or ends, even by SIGKILL. The guardian leaves our
// process group and session, holds no other descriptor and ignores every signal it can, so
// that only SIGKILL sent to it directly stops it. Not copyable.
class GuardedDirectory {
 public:
  // The guardian, ready to make a directory named `prefix` plus six random characters in
  // `base`.
  static std::expected<GuardedDirectory, std::string> Start(const std::string& base,
                                                            std::string_view prefix);
  GuardedDirectory(GuardedDirectory&& other) noexcept;
  GuardedDirectory& operator=(GuardedDirectory&&) = delete;
  ~GuardedDirectory();

  // Has the guardian make the directory; its path then. Errors read like "mkdir <path>:
  // <reason>".
  std::expected<std::string, std::string> Create();
  const std::string& path() const { return path_; }

  // Writes a new file of mode 0600 called `name` (one component) into the directory, never
  // through a link and never over an existing file.
  std::expected<void, std::string> WriteNewFile(const std::string& name, std::string_view data);

  // Removes the directory now and lets the guardian go; an error says what was left.
  std::expected<void, std::string> Remove();

  // Our end of the socket to the guardian. It reads as closed once the guardian has ended
  // (killed: it ignores every other signal); from then on only Remove() removes the directory.
  int guardian_socket() const { return socket_.get(); }

 private:
  GuardedDirectory(pid_t guardian, UniqueFd socket, std::string base)
      : guardian_(guardian), socket_(std::move(socket)), template_(std::move(base)) {}
  pid_t guardian_;
  UniqueFd socket_;
  std::string template_;
  std::string path_;
  UniqueFd dir_;
};

// Where a private directory for secret files goes: the user's runtime directory or /dev/shm
// when they are in memory and writable, so that the files never reach a disk; otherwise
// $TMPDIR, or /tmp.
struct DirectoryBase {
  std::string path;
  bool in_memory = true;
};
DirectoryBase ChooseDirectoryBase();

}  // namespace qov::platform

#endif  // QOV_PLATFORM_GUARDED_DIR_H_
