#include <fcntl.h>
#include <re2/re2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cmd/commands/txt/replace.h"
#include "cmd/commands/txt/stream.h"
#include "cmd/commands/txt/txt.h"
#include "cmd/utils/prompt.h"
#include "platform/fs.h"
#include "platform/log.h"

namespace qov::cmd::txt {
namespace {

using platform::Fatal;
using platform::PathError;

class FdReader : public Reader {
 public:
  FdReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  ReadResult Read(std::span<char> out) override {
    for (;;) {
      ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return {static_cast<std::size_t>(n), {}};
      if (errno != EINTR) return ReadResult::Failed(PathError("read", name_, errno));
    }
  }

 private:
  int fd_;
  std::string name_;
};

std::expected<void, std::string> WriteAll(int fd, const std::string& name, const char* p,
                                          std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(PathError("write", name, errno));
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return {};
}

// Where the output goes. When the destination is the source file itself, the output is written
// to a temporary file beside it that replaces it once complete, so the input is never emptied
// before it has been read and a failed run leaves it as it was.
class Destination {
 public:
  ~Destination() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  // Standard output.
  static Destination Stdout() { return Destination(STDOUT_FILENO, "standard output"); }

  // Creates or empties `path`, or prepares to replace it when it is the file `source` describes.
  static std::expected<Destination, std::string> Open(const std::string& path,
                                                      const std::optional<struct stat>& source) {
    struct stat st {};
    if (source && ::stat(path.c_str(), &st) == 0 && st.st_dev == source->st_dev &&
        st.st_ino == source->st_ino) {
      return Replacing(path, st);
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(PathError("open", path, errno));
    return Destination(fd, path);
  }

  Destination(Destination&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)),
        name_(std::move(other.name_)),
        target_(std::move(other.target_)),
        temp_(std::move(other.temp_)) {
    other.temp_.clear();
  }

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Closes the file; a replacing destination is synced and renamed over its target.
  std::expected<void, std::string> Finish() {
    if (fd_ == STDOUT_FILENO) return {};
    if (!temp_.empty() && ::fsync(fd_) != 0) {
      return std::unexpected(PathError("sync", temp_, errno));
    }
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(PathError("close", name_, errno));
    if (temp_.empty()) return {};
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      return std::unexpected(PathError("rename", temp_, errno));
    }
    temp_.clear();
    return {};
  }

 private:
  Destination(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  static std::expected<Destination, std::string> Replacing(const std::string& path,
                                                           const struct stat& st) {
    // Replace the file a symbolic link points to, not the link.
    std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    if (!real) return std::unexpected(PathError("open", path, errno));
    std::string target = real.get();
    std::string::size_type slash = target.rfind('/');
    std::string temp = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".qov-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(PathError("create", temp, errno));
    Destination d(fd, path);
    d.target_ = std::move(target);
    d.temp_ = std::move(temp);
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
      return std::unexpected(PathError("chmod", d.temp_, errno));
    }
    // Keeping the owner needs privileges we may lack; the content matters more.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    return d;
  }

  int fd_ = -1;
  std::string name_;
  std::string target_;  // replacing: the file to replace
  std::string temp_;    // replacing: the temporary file, removed unless renamed
};

// Adds the cause to the stream failures that texts longer than the buffers give a literal
// replacement.
std::string Explain(const std::string& error, bool regex, const std::string& old,
                    const std::string& replacement) {
  if (regex) return error;
  if (error == kErrShortSrc && old.size() >= kBufferSize) {
    return error + " (the text to find is longer than the " + std::to_string(kBufferSize) +
           "-byte window)";
  }
  if (error == kErrShortDst && replacement.size() > kBufferSize) {
    return error + " (the replacement is longer than the " + std::to_string(kBufferSize) +
           "-byte output area)";
  }
  return error;
}

void RunReplace(cli::Command& cmd, const cli::Args& args) {
  const std::string& old = args[0];
  const std::string& replacement = args[1];
  bool regex = cmd.LookupFlag("regex")->value() == "true";
  std::string src = GetStringFlag(cmd, "src", "");
  std::string dst = GetStringFlag(cmd, "dst", "");

  // Compiled before anything is opened, so a bad expression costs no input and no output file.
  std::unique_ptr<StreamTransformer> transformer;
  if (regex) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(old, options);
    if (!re->ok()) Fatal("Invalid regular expression \"" + old + "\": " + re->error());
    transformer = std::make_unique<RegexpTransformer>(Regexp(std::move(re), replacement));
  } else {
    transformer = std::make_unique<Transformer>(String(old, replacement));
  }

  int in_fd = STDIN_FILENO;
  std::string in_name = "standard input";
  if (!src.empty()) {
    in_fd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) Fatal("Failed to open source file: " + PathError("open", src, errno));
    in_name = src;
  }
  std::optional<struct stat> in_stat;
  if (struct stat st{}; ::fstat(in_fd, &st) == 0 && S_ISREG(st.st_mode)) in_stat = st;

  std::optional<Destination> out;
  if (dst.empty()) {
    out.emplace(Destination::Stdout());
  } else {
    auto opened = Destination::Open(dst, in_stat);
    if (!opened) Fatal("Failed to create destination file: " + opened.error());
    out.emplace(std::move(*opened));
  }

  auto fail = [&](const std::string& error) {
    std::string message = "Failed to replace text: " + Explain(error, regex, old, replacement);
    out.reset();  // removes an unfinished temporary file
    Fatal(message);
  };
  std::unique_ptr<Reader> reader = Chain(std::make_unique<FdReader>(in_fd, in_name), *transformer);
  char buf[kBufferSize];
  for (;;) {
    ReadResult n = reader->Read(buf);
    if (!n.ok()) fail(n.error);
    if (n.n == 0) break;
    if (auto w = WriteAll(out->fd(), out->name(), buf, n.n); !w) fail(w.error());
  }
  if (auto done = out->Finish(); !done) fail(done.error());
}

}  // namespace

void ReplaceText(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "replace";
  c->aliases = {"repl"};
  c->short_help = "Replace text in stdin and print to stdout";
  c->args = cli::ExactArgs(2);
  c->Flags().Bool("regex", "r", false, "Use regex replacement");
  c->Flags().String("src", "s", "", "Source file");
  c->Flags().String("dst", "d", "", "Destination file");
  c->run = RunReplace;
}

}  // namespace qov::cmd::txt
