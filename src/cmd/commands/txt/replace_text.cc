#include <fcntl.h>
#include <re2/re2.h>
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
#include "cmd/utils/report.h"
#include "platform/byte_source.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace qov::cmd::txt {
namespace {

using platform::PathError;

// Where the output goes: standard output, a file created or emptied, or, when the destination
// is the source file itself, an atomic replacement of it, so that the input is never emptied
// before it has been read and a failed run leaves it as it was.
class Destination {
 public:
  // Standard output.
  Destination() : name_("standard output") {}

  // Creates or empties `path`, or prepares to replace it when it is the file `source` describes.
  static std::expected<Destination, std::string> Open(const std::string& path,
                                                      const std::optional<struct stat>& source) {
    Destination d;
    d.name_ = path;
    struct stat st {};
    if (source && ::stat(path.c_str(), &st) == 0 && st.st_dev == source->st_dev &&
        st.st_ino == source->st_ino) {
      auto replacing = platform::AtomicFile::Create(path);
      if (!replacing) return std::unexpected(replacing.error());
      d.replacing_.emplace(std::move(*replacing));
      return d;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(PathError("open", path, errno));
    d.fd_ = platform::UniqueFd(fd);
    return d;
  }

  int fd() const { return replacing_ ? replacing_->fd() : fd_.valid() ? fd_.get() : STDOUT_FILENO; }
  const std::string& name() const { return name_; }

  // Closes the file; a replacement is committed.
  std::expected<void, std::string> Finish() {
    if (replacing_) return replacing_->Commit();
    if (fd_.valid() && ::close(fd_.release()) != 0)
      return std::unexpected(PathError("close", name_, errno));
    return {};
  }

 private:
  std::string name_;
  platform::UniqueFd fd_;
  std::optional<platform::AtomicFile> replacing_;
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
  const RegexpTransformer* expression = nullptr;
  if (regex) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(old, options);
    if (!re->ok()) Fatal("Invalid regular expression \"" + old + "\": " + re->error());
    auto made = std::make_unique<RegexpTransformer>(Regexp(std::move(re), replacement));
    expression = made.get();
    transformer = std::move(made);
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
  // A closed standard input is held by a write-only descriptor (see main): refuse it before the
  // destination is emptied.
  if (int mode = ::fcntl(in_fd, F_GETFL); mode < 0 || (mode & O_ACCMODE) == O_WRONLY) {
    Fatal("Failed to replace text: " + PathError("read", in_name, mode < 0 ? errno : EBADF));
  }
  std::optional<struct stat> in_stat;
  if (struct stat st{}; ::fstat(in_fd, &st) == 0 && S_ISREG(st.st_mode)) in_stat = st;

  std::optional<Destination> out;
  if (dst.empty()) {
    out.emplace();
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
  std::unique_ptr<ByteSource> reader =
      Chain(std::make_unique<platform::FdSource>(in_fd, in_name), *transformer);
  char buf[kBufferSize];
  bool warned = false;
  for (;;) {
    auto n = reader->Read(buf);
    if (expression != nullptr && !warned && expression->SplitLongMatch()) {
      warned = true;
      Warn("Warning: matches longer than " + std::to_string(expression->MaxMatchSize()) +
           " bytes are split at that limit and may be left partly unreplaced");
    }
    if (!n) fail(n.error());
    if (*n == 0) break;
    if (auto w = platform::WriteAll(out->fd(), std::string_view(buf, *n), out->name()); !w) {
      fail(w.error());
    }
  }
  if (auto done = out->Finish(); !done) fail(done.error());
}

}  // namespace

void ReplaceText(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "replace OLD NEW";
  c->example =
      "  printf 'a b a\\n' | qov txt replace a X\n"
      "  qov txt replace -r '[0-9]+' N --src in.txt --dst out.txt";
  c->aliases = {"repl"};
  c->short_help = "Replace text in stdin and print to stdout";
  c->long_help = std::string(c->short_help) +
                 ".\n\nOLD is found as written, or with -r as an RE2 expression; NEW is written "
                 "literally either way ($1 or \\1 in it are not group references).";
  c->args = cli::ExactArgs(2);
  c->Flags().Bool("regex", "r", false, "Use regex replacement");
  c->Flags().String("src", "s", "", "Source file");
  c->Flags().String("dst", "d", "", "Destination file");
  c->MarkFlagFilename("src");
  c->MarkFlagFilename("dst");
  c->run = RunReplace;
}

}  // namespace qov::cmd::txt
