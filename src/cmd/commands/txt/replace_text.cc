#include <fcntl.h>
#include <malloc.h>
#include <re2/re2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cmd/commands/txt/expand.h"
#include "cmd/commands/txt/replace.h"
#include "cmd/commands/txt/stream.h"
#include "cmd/commands/txt/txt.h"
#include "cmd/commands/txt/unified_diff.h"
#include "cmd/utils/command_group.h"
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

  // Creates or empties `path` (a FIFO or a device is only opened), or prepares to replace it when
  // it is the file `source` describes.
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
    // Write-only, as a shell redirection opens it: a FIFO then waits for its reader instead of
    // taking the output itself.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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

// The one transformer of a run, driven over each input in turn.
class Replacer {
 public:
  // Compiled before anything is opened, so a bad expression or replacement costs no input and
  // no output file.
  static Replacer CompileOrEnd(std::string old, std::string replacement, bool regex, bool expand) {
    Replacer r(std::move(old), std::move(replacement), regex);
    if (!regex) {
      r.transformer_ = std::make_unique<Transformer>(String(r.old_, r.replacement_));
      return r;
    }
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_shared<const RE2>(r.old_, options);
    if (!re->ok()) Fatal("Invalid regular expression \"" + r.old_ + "\": " + re->error());
    std::unique_ptr<RegexpTransformer> made;
    if (expand) {
      auto parsed = ReplacementTemplate::Parse(r.replacement_, *re);
      if (!parsed) Fatal("Invalid replacement \"" + r.replacement_ + "\": " + parsed.error());
      made = std::make_unique<RegexpTransformer>(RegexpIndexFunc(
          std::move(re),
          [t = std::move(*parsed)](std::string_view window, std::span<const int> match) {
            return t.Expand(window, match);
          }));
    } else {
      made = std::make_unique<RegexpTransformer>(Regexp(std::move(re), r.replacement_));
    }
    r.expression_ = made.get();
    r.transformer_ = std::move(made);
    return r;
  }

  // Reads `input` (from the descriptor `input_fd`, -1 if none) through the transformer into
  // `out_fd`, in large writes. Errors come explained.
  std::expected<void, std::string> Copy(std::unique_ptr<ByteSource> input, int input_fd, int out_fd,
                                        const std::string& out_name) {
    std::unique_ptr<ByteSource> reader = Chain(std::move(input), *transformer_);
    auto copied = CopyTo(*reader, input_fd, out_fd, out_name);
    WarnOfSplitMatches();
    if (!copied) return std::unexpected(Explain(copied.error(), regex_, old_, replacement_));
    return {};
  }

  // Writes the diff from what `fd` (`name` in errors) holds to what the replacement makes of it,
  // under `label`. diff holds both texts in memory, so each is bounded.
  std::expected<void, std::string> Preview(int fd, const std::string& name,
                                           const std::string& label) {
    platform::FdSource input(fd, name);
    auto before = Spool(input, fd, name, name + " is larger than 64 MiB, the most a preview holds");
    if (!before) return std::unexpected(before.error());
    if (::lseek(before->get(), 0, SEEK_SET) != 0) {
      return std::unexpected(PathError("seek", "the copy of " + name, errno));
    }
    std::unique_ptr<ByteSource> reader =
        Chain(std::make_unique<platform::FdSource>(before->get(), name), *transformer_);
    auto after =
        Spool(*reader, -1, name,
              "the replaced text of " + name + " is larger than 64 MiB, the most a preview holds");
    WarnOfSplitMatches();
    if (!after) return std::unexpected(Explain(after.error(), regex_, old_, replacement_));
    return WriteUnifiedDiff(before->get(), after->get(), label);
  }

 private:
  Replacer(std::string old, std::string replacement, bool regex)
      : old_(std::move(old)), replacement_(std::move(replacement)), regex_(regex) {}

  // Everything `source` gives (read from the descriptor `input_fd`, -1 if none) in a file in
  // memory, for diff to read; `too_large` when that is more than 64 MiB.
  static std::expected<platform::UniqueFd, std::string> Spool(ByteSource& source, int input_fd,
                                                              const std::string& name,
                                                              const std::string& too_large) {
    constexpr std::size_t kLimit = std::size_t{64} << 20;
    platform::UniqueFd file(::memfd_create("qov-preview", MFD_CLOEXEC));
    const std::string copy = "the copy of " + name;
    if (!file.valid()) return std::unexpected(PathError("create", copy, errno));
    platform::BoundedSource bounded(source, kLimit + 1);
    if (auto copied = CopyTo(bounded, input_fd, file.get(), copy); !copied) {
      return std::unexpected(copied.error());
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(PathError("stat", copy, errno));
    if (static_cast<std::size_t>(st.st_size) > kLimit) return std::unexpected(too_large);
    return file;
  }

  void WarnOfSplitMatches() {
    if (expression_ != nullptr && !warned_ && expression_->SplitLongMatch()) {
      warned_ = true;
      Warn("Warning: matches longer than " + std::to_string(expression_->MaxMatchSize()) +
           " bytes are split at that limit and may be left partly unreplaced");
    }
  }

  std::string old_, replacement_;
  bool regex_;
  std::unique_ptr<StreamTransformer> transformer_;
  const RegexpTransformer* expression_ = nullptr;
  bool warned_ = false;
};

// A file named for an in-place edit, as it was when it was checked.
struct InPlaceFile {
  std::string path;
  struct stat st;
};

// Why `path` (whose file `st` describes) cannot be edited in place: the file or its directory.
std::expected<void, std::string> CheckInPlaceFile(const std::string& path, const struct stat& st) {
  if (auto replaceable = platform::CheckReplaceable(path, st); !replaceable) return replaceable;
  auto target = platform::ResolveLinks(path);
  if (!target) return std::unexpected(target.error());
  if (auto writable = platform::CheckDirectoryWritable(path, *target); !writable) return writable;
  // Readable too: a regular file opens without blocking.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(PathError("open", path, errno));
  return {};
}

// The files named for an in-place edit, each once however it is spelt or linked to, after
// checking them all, so that a file that cannot be edited stops the run before any is changed.
// Hard links count as files of their own: replacing one leaves the other with the old text.
std::vector<InPlaceFile> CheckInPlaceFilesOrEnd(std::span<const std::string> paths) {
  std::vector<InPlaceFile> files;
  std::set<std::string> seen;
  bool failed = false;
  for (const std::string& path : paths) {
    struct stat st {};
    std::expected<void, std::string> ok;
    if (::stat(path.c_str(), &st) != 0) {
      ok = std::unexpected(PathError("open", path, errno));
    } else {
      ok = CheckInPlaceFile(path, st);
    }
    if (!ok) {
      Warn("Failed to replace text in place: " + ok.error());
      failed = true;
    } else if (char* real = ::realpath(path.c_str(), nullptr)) {
      if (seen.emplace(real).second) files.push_back({path, st});
      std::free(real);
    } else {
      files.push_back({path, st});
    }
  }
  if (failed) ExitWith(1);
  return files;
}

// Opens the file for reading as it was checked: without waiting (a FIFO put in its place
// meanwhile would wait for a writer for ever), and only while it is the file that was checked.
std::expected<platform::UniqueFd, std::string> OpenChecked(const InPlaceFile& file) {
  platform::UniqueFd in(::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!in.valid()) return std::unexpected(PathError("open", file.path, errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return std::unexpected(PathError("stat", file.path, errno));
  // The type too: a file put in the place of a removed one may get its inode number.
  if (st.st_dev != file.st.st_dev || st.st_ino != file.st.st_ino ||
      (st.st_mode & S_IFMT) != (file.st.st_mode & S_IFMT)) {
    return std::unexpected("refusing to replace " + file.path +
                           ": another file took its place after it was checked");
  }
  if (::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    return std::unexpected(PathError("open", file.path, errno));
  }
  return in;
}

// Replaces the text of each file through an atomic replacement, or prints the diffs of a
// preview. A file that fails is left as it was and the others go on; the status is then 1.
// Replacements wait in batches of at most 64 files and 64 MiB, so that their flushes to disk
// overlap. A file that fails beside a batch is tried again alone once the batch is committed:
// the descriptors and the disk space a batch holds cost no edit that one file at a time would
// make.
void RunInPlaceOrEnd(Replacer& replacer, std::span<const std::string> paths, bool preview) {
  // Each file's buffers are freed at its end; handing that memory back to the system only to
  // fault it in again for the next file cost more than the copy of a small file.
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
  constexpr std::uintmax_t kMaxPendingBytes = std::uintmax_t{64} << 20;
  bool failed = false;
  auto report = [&](const std::expected<void, std::string>& done) {
    if (done) return;
    Warn("Failed to replace text in place: " + done.error());
    failed = true;
  };
  std::vector<platform::AtomicFile> pending;
  std::uintmax_t pending_bytes = 0;
  auto commit = [&] {
    for (const auto& done : platform::AtomicFile::CommitAll(pending)) report(done);
    pending.clear();
    pending_bytes = 0;
  };
  auto edit = [&](const InPlaceFile& file) -> std::expected<void, std::string> {
    auto in = OpenChecked(file);
    if (!in) return std::unexpected(in.error());
    if (preview) return replacer.Preview(in->get(), file.path, file.path);
    auto out = platform::AtomicFile::Create(file.path);
    if (!out) return std::unexpected(out.error());
    auto copied = replacer.Copy(std::make_unique<platform::FdSource>(in->get(), file.path),
                                in->get(), out->fd(), file.path);
    if (!copied) return copied;
    pending.push_back(std::move(*out));
    pending_bytes += static_cast<std::uintmax_t>(file.st.st_size);
    return {};
  };
  for (const InPlaceFile& file : CheckInPlaceFilesOrEnd(paths)) {
    if (pending_bytes + static_cast<std::uintmax_t>(file.st.st_size) > kMaxPendingBytes) commit();
    auto done = edit(file);
    if (!done && !pending.empty()) {
      commit();
      done = edit(file);
    }
    report(done);
    // A temporary file with a name would outlive a SIGKILL: it does not wait for the others.
    if (!pending.empty() &&
        (pending.back().named() || pending.size() == platform::kMaxPendingReplacements)) {
      commit();
    }
  }
  commit();
  if (failed) ExitWith(1);
}

void RunReplaceOrEnd(cli::Command& cmd, const cli::Args& args) {
  const std::string& old = args[0];
  const std::string& replacement = args[1];
  bool regex = cmd.LookupFlag("regex")->value() == "true";
  bool expand = cmd.LookupFlag("expand")->GetBool();
  bool in_place = cmd.LookupFlag("in-place")->GetBool();
  bool preview = cmd.LookupFlag("preview")->GetBool();
  std::string src = GetStringFlag(cmd, "src", "");
  std::string dst = GetStringFlag(cmd, "dst", "");
  if (expand && !regex) Fatal("--expand needs --regex: a literal replacement has no groups");
  if (in_place && (!src.empty() || !dst.empty())) {
    Fatal("--in-place edits the files named after OLD and NEW; it takes no --src or --dst");
  }
  // A write past the file size limit (ulimit -f) then fails with EFBIG like any write error,
  // which removes the temporary file of an in-place edit, instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);

  Replacer replacer = Replacer::CompileOrEnd(old, replacement, regex, expand);
  if (in_place) {
    RunInPlaceOrEnd(replacer, std::span(args).subspan(2), preview);
    return;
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
  if (preview) {
    auto diff = replacer.Preview(in_fd, in_name, src.empty() ? "-" : src);
    if (!diff) Fatal("Failed to replace text: " + diff.error());
    return;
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
    out.reset();  // removes an unfinished temporary file
    Fatal("Failed to replace text: " + error);
  };
  auto copied = replacer.Copy(std::make_unique<platform::FdSource>(in_fd, in_name), in_fd,
                              out->fd(), out->name());
  if (!copied) fail(copied.error());
  if (auto done = out->Finish(); !done) fail(done.error());
}

}  // namespace

void ReplaceText(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "replace";
  c->example =
      "  printf 'a b a\\n' | qov txt replace a X\n"
      "  qov txt replace -r '[0-9]+' N --src in.txt --dst out.txt\n";
  c->aliases = {"repl"};
  c->short_help = "Replace text in stdin and print to stdout";
  c->long_help = LongHelp(
      *c, "OLD NEW [FILE...]",
      "OLD is found as written, or with -r as an RE2 expression; NEW is written literally ($1 or "
      "\\1 in it are not group references) unless -r --expand is given. With -i, the files "
      "named after OLD and NEW are edited in place.");
  c->example +=
      "  qov txt replace -i http:// https:// docs/*.md             # edit the files in place\n"
      "  qov txt replace --preview -i http:// https:// docs/*.md   # show the diff, change "
      "nothing\n"
      "  qov txt replace -r --expand '(\\w+)@(\\w+)' '$2 at $1' < in.txt";
  c->args = [](const cli::Command& cmd, const cli::Args& args) -> std::optional<std::string> {
    if (!cmd.LookupFlag("in-place")->GetBool()) return cli::ExactArgs(2)(cmd, args);
    if (args.size() >= 3) return std::nullopt;
    return "accepts OLD, NEW and at least one file with --in-place, received " +
           std::to_string(args.size()) + " arg(s)";
  };
  c->Flags().Bool("regex", "r", false, "Use regex replacement");
  c->Flags().String("src", "s", "", "Source file");
  c->Flags().String("dst", "d", "", "Destination file");
  c->Flags().Bool("in-place", "i", false, "Replace in place in each file named after OLD and NEW");
  c->Flags().Bool("preview", "", false, "Print a unified diff of the changes; write nothing");
  c->Flags().Bool("expand", "", false,
                  "With --regex: expand $1, ${1}, ${name} and $$ in NEW from each match");
  c->MarkFlagFilename("src");
  c->MarkFlagFilename("dst");
  c->file_args = true;
  c->first_file_arg = 2;
  c->run = RunReplaceOrEnd;
}

}  // namespace qov::cmd::txt
