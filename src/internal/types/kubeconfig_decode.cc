#include "internal/types/kubeconfig_decode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_source.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"
#include "platform/utf8.h"
#include "platform/yaml/events.h"
#include "platform/yaml/yaml.h"

namespace qov::types {
namespace {

namespace yaml = platform::yaml;
using yaml::Event;

// Decodes the model straight from the parser's events, so that no document tree is built.
// Decoding stops at the first value of the wrong shape; its message is kept here.
class Decoder {
 public:
  explicit Decoder(yaml::EventReader& reader) : reader_(reader) {}

  bool failed() const { return error_.has_value(); }
  std::string error() const { return error_.value_or(""); }

  bool Next(Event& event) {
    if (failed()) return false;
    if (!reader_.Next(event)) error_ = reader_.error();
    return !failed();
  }

  bool Skip(const Event& first) {
    if (failed()) return false;
    if (!reader_.Skip(first)) error_ = reader_.error();
    return !failed();
  }

  bool Text(const Event& value, std::string& out) {
    if (value.kind != Event::Kind::kScalar) return Mismatch(value, "text");
    if (value.IsNull()) {
      out.clear();
    } else {
      out.assign(value.text);
    }
    return true;
  }

  bool Bool(const Event& value, bool& out) {
    if (value.kind == Event::Kind::kScalar) {
      if (auto flag = yaml::BoolScalar(value.text, value.plain)) {
        out = *flag;
        return true;
      }
    }
    if (value.kind != Event::Kind::kScalar) return Mismatch(value, "a boolean");
    error_ = Position(value) + ": cannot read \"" + std::string(value.text) + "\" as a boolean";
    return false;
  }

  // Calls fn(key, value) for each pair of a mapping; fn reads or skips the whole value. A null
  // value is an empty mapping.
  template <typename Fn>
  bool Pairs(const Event& first, std::string_view what, Fn&& fn) {
    if (first.IsNull()) return true;
    if (first.kind != Event::Kind::kMappingStart) return Mismatch(first, what);
    Event key, value;
    while (Next(key) && key.kind != Event::Kind::kMappingEnd) {
      if (key.kind != Event::Kind::kScalar) {
        // A key that is itself a mapping or a list names nothing of the model.
        if (!Skip(key) || !Next(value) || !Skip(value)) return false;
        continue;
      }
      path_.emplace_back(key.text);
      bool ok = Next(value) && fn(std::string_view(path_.back()), value);
      path_.pop_back();
      if (!ok) return false;
    }
    return !failed();
  }

  // Reads the entries of a list in place of what `out` held; a null item gives an empty entry.
  template <typename T, typename Fn>
  bool Entries(const Event& first, std::string_view what, std::vector<T>& out, Fn&& decode) {
    out.clear();
    if (first.IsNull()) return true;
    if (first.kind != Event::Kind::kSequenceStart) {
      return Mismatch(first, "a list of " + std::string(what) + " entries");
    }
    Event item;
    while (Next(item) && item.kind != Event::Kind::kSequenceEnd) {
      path_.push_back(std::to_string(out.size()));
      bool ok = decode(item, out.emplace_back());
      path_.pop_back();
      if (!ok) return false;
    }
    return !failed();
  }

  bool Mismatch(const Event& value, std::string_view what) {
    std::string_view kind = value.kind == Event::Kind::kMappingStart    ? "mapping"
                            : value.kind == Event::Kind::kSequenceStart ? "sequence"
                            : value.IsNull()                            ? "null"
                                                                        : "scalar";
    error_ = Position(value) + ": cannot read " + std::string(kind) + " as " + std::string(what);
    return false;
  }

 private:
  // A scalar by its line and column; a mapping or a list by its path from the root.
  std::string Position(const Event& value) const {
    if (value.kind == Event::Kind::kScalar) {
      return "line " + std::to_string(value.line) + ", column " + std::to_string(value.column);
    }
    std::string path;
    for (const std::string& segment : path_) {
      path += '/';
      path += segment.find('/') == std::string::npos ? segment : '"' + segment + '"';
    }
    return "at " + (path.empty() ? std::string("/") : path);
  }

  yaml::EventReader& reader_;
  std::vector<std::string> path_;
  std::optional<std::string> error_;
};

// An entry of one of the three lists: its name, and its body under `body_key`, each pair of
// which goes to `field`. A key given again (through a merge) replaces what it gave before.
template <typename Body, typename Fn>
bool DecodeEntry(Decoder& d, const Event& first, std::string_view entry_what, std::string& name,
                 std::string_view body_key, std::string_view body_what, Body& body, Fn&& field) {
  return d.Pairs(first, entry_what, [&](std::string_view key, const Event& value) {
    if (key == "name") return d.Text(value, name);
    if (key == body_key) {
      body = Body{};
      return d.Pairs(value, body_what, field);
    }
    return d.Skip(value);
  });
}

bool DecodeContext(Decoder& d, const Event& first, KubeConfigContext& out) {
  auto& body = out.Context;
  return DecodeEntry(d, first, "a context entry", out.Name, "context", "a context", body,
                     [&](std::string_view key, const Event& value) {
                       if (key == "cluster") return d.Text(value, body.Cluster);
                       if (key == "user") return d.Text(value, body.User);
                       if (key == "namespace") return d.Text(value, body.Namespace);
                       return d.Skip(value);
                     });
}

bool DecodeCluster(Decoder& d, const Event& first, KubeConfigCluster& out) {
  auto& body = out.Cluster;
  return DecodeEntry(d, first, "a cluster entry", out.Name, "cluster", "a cluster", body,
                     [&](std::string_view key, const Event& value) {
                       if (key == "server") return d.Text(value, body.Server);
                       if (key == "certificate-authority-data") return d.Text(value, body.Cert);
                       if (key == "insecure-skip-tls-verify") return d.Bool(value, body.Insecure);
                       return d.Skip(value);
                     });
}

bool DecodeUser(Decoder& d, const Event& first, KubeConfigUser& out) {
  auto& body = out.Auth;
  return DecodeEntry(d, first, "a user entry", out.Name, "user", "a user", body,
                     [&](std::string_view key, const Event& value) {
                       if (key == "token") return d.Text(value, body.Token);
                       if (key == "client-certificate") return d.Text(value, body.Cert);
                       if (key == "client-key") return d.Text(value, body.Key);
                       return d.Skip(value);
                     });
}

bool Decode(yaml::EventReader& reader, KubeConfig& config, std::string& error) {
  config = KubeConfig{};
  Decoder d(reader);
  Event root;
  if (!d.Next(root)) {
    error = d.error();
    return false;
  }
  if (root.kind == Event::Kind::kEnd) return true;
  d.Pairs(root, "a kubeconfig", [&](std::string_view key, const Event& value) {
    if (key == "current-context") return d.Text(value, config.CurrentContext);
    if (key == "kind") return d.Text(value, config.Kind);
    if (key == "contexts") {
      return d.Entries(
          value, "context", config.Contexts,
          [&](const Event& item, KubeConfigContext& out) { return DecodeContext(d, item, out); });
    }
    if (key == "clusters") {
      return d.Entries(
          value, "cluster", config.Clusters,
          [&](const Event& item, KubeConfigCluster& out) { return DecodeCluster(d, item, out); });
    }
    if (key == "users") {
      return d.Entries(value, "user", config.Users, [&](const Event& item, KubeConfigUser& out) {
        return DecodeUser(d, item, out);
      });
    }
    if (key == "preferences") {
      config.Preferences.clear();
      return d.Pairs(value, "preferences", [&](std::string_view k, const Event& v) {
        return d.Text(v, config.Preferences[std::string(k)]);
      });
    }
    return d.Skip(value);
  });
  // What follows the root node up to the end of the document must still be valid YAML.
  Event end;
  if (d.Next(end)) return true;
  // A value of the wrong shape is reported only when the rest of the document parses.
  Event next;
  while (reader.Next(next) && next.kind != Event::Kind::kEnd) {
  }
  error = reader.error().empty() ? d.error() : reader.error();
  return false;
}

bool Decode(std::string_view text, std::string_view name, KubeConfig& config, std::string& error) {
  yaml::EventReader reader(text, name);
  return Decode(reader, config, error);
}

// Why a text does not reach the parser, at a byte offset of it.
std::string InvalidUtf8(std::string_view name, std::uint64_t offset) {
  return std::string(name) + ": not valid UTF-8 at byte offset " + std::to_string(offset);
}
std::string NulByte(std::string_view name, std::uint64_t offset) {
  return std::string(name) + ": a NUL byte at byte offset " + std::to_string(offset);
}

// A regular file given to the parser in pieces and checked as UTF-8 on the way: the parser is
// never given a malformed byte (some make it loop for ever), nor a NUL byte (it would end the
// text there, unread). A sequence split between two reads is held back until the next
// completes it.
class CheckedFile {
 public:
  CheckedFile(platform::ByteSource& source, std::string name)
      : source_(source), name_(std::move(name)) {}

  // Fills up to `size` bytes at `buf` with checked text. A read error or a malformed byte ends
  // the text early, as its end would (libfyaml retries a failed read for ever); Finish() tells.
  std::ptrdiff_t Read(char* buf, std::size_t size) {
    if (failed() || (begin_ == checked_ && !Fill())) return 0;
    std::size_t n = std::min(size, checked_ - begin_);
    std::memcpy(buf, buf_ + begin_, n);
    begin_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

  // Reads what the parser left, past the end of the first document, and words the file's
  // first failure as reading it whole would: a read error, then a malformed byte anywhere, then
  // a NUL byte.
  std::optional<FileDecodeError> Finish() {
    do {
      begin_ = checked_;
    } while (!read_error_ && !bad_utf8_ && Scan());
    if (read_error_) return FileDecodeError{true, *read_error_};
    if (bad_utf8_) return FileDecodeError{false, InvalidUtf8(name_, *bad_utf8_)};
    if (nul_) return FileDecodeError{false, NulByte(name_, *nul_)};
    return std::nullopt;
  }

 private:
  bool failed() const { return read_error_ || bad_utf8_ || nul_; }

  // Checks more text for the parser; false at the end or on a failure, after which nothing
  // more reaches the parser: not even what came before the bad byte.
  bool Fill() {
    while (Scan()) {
      if (failed()) return false;
      if (checked_ > begin_) return true;
    }
    return false;
  }

  // Reads a piece behind the held-back bytes and checks what of it is whole; false at the end
  // of the file or on a read error.
  bool Scan() {
    base_ += begin_;
    std::memmove(buf_, buf_ + begin_, end_ - begin_);
    checked_ -= begin_;
    end_ -= begin_;
    begin_ = 0;
    auto n = source_.Read(std::span(buf_ + end_, sizeof buf_ - end_));
    if (!n) {
      read_error_ = std::move(n.error());
      return false;
    }
    // A file that grows past the bound while it is read fails like a read error.
    total_ += *n;
    if (total_ > platform::kMaxReadBytes) {
      read_error_ = platform::FileTooLarge(name_, platform::kMaxReadBytes);
      return false;
    }
    end_ += *n;
    std::string_view fresh(buf_ + checked_, end_ - checked_);
    // At the end of the file, a sequence cut short is malformed.
    std::string_view whole =
        fresh.substr(0, *n == 0 ? fresh.size() : platform::WholeUtf8Prefix(fresh));
    if (auto bad = platform::FindInvalidUtf8(whole); bad && !bad_utf8_) {
      bad_utf8_ = base_ + checked_ + *bad;
    }
    if (auto nul = whole.find('\0'); nul != std::string_view::npos && !nul_) {
      nul_ = base_ + checked_ + nul;
    }
    checked_ += whole.size();
    return *n > 0 || !whole.empty();
  }

  platform::ByteSource& source_;
  std::string name_;
  char buf_[65536];
  std::size_t begin_ = 0;    // what the parser has not taken yet starts here
  std::size_t checked_ = 0;  // and ends here; held-back bytes follow
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;   // the file's offset of buf_[0]
  std::uint64_t total_ = 0;  // bytes read so far
  std::optional<std::string> read_error_;
  std::optional<std::uint64_t> bad_utf8_, nul_;  // the first's offset in the file
};

// Whether the first document of `source` decoded (if not, `error` says why), or what kept the
// file from being read through; errors name it `name`.
std::expected<bool, FileDecodeError> DecodeStream(platform::ByteSource& source,
                                                  const std::string& name, KubeConfig& config,
                                                  std::string& error) {
  CheckedFile file(source, name);
  yaml::EventReader reader([&](char* buf, std::size_t size) { return file.Read(buf, size); }, name);
  bool decoded = Decode(reader, config, error);
  if (auto failure = file.Finish()) return std::unexpected(std::move(*failure));
  return decoded;
}

std::expected<void, FileDecodeError> Unreadable(std::string cause) {
  return std::unexpected(FileDecodeError{true, std::move(cause)});
}

}  // namespace

bool DecodeKubeConfigStream(platform::ByteSource& source, KubeConfig& config) {
  std::string error;
  if (DecodeStream(source, "", config, error).value_or(false)) return true;
  config = KubeConfig{};
  return false;
}

std::expected<void, FileDecodeError> DecodeKubeConfigFile(const std::string& path,
                                                          KubeConfig& config) {
  // Opening a FIFO without a writer would wait for one; only regular files are streamed.
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Unreadable(platform::PathError("open", path, errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return Unreadable(platform::PathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) {
    auto text = platform::ReadFile(path);
    if (!text) return Unreadable(std::move(text.error()));
    std::string error;
    if (DecodeKubeConfig(*text, path, config, error)) return {};
    return std::unexpected(FileDecodeError{false, std::move(error)});
  }
  if (static_cast<std::uint64_t>(st.st_size) > platform::kMaxReadBytes) {
    return Unreadable(platform::FileTooLarge(path, platform::kMaxReadBytes));
  }
  platform::FdSource source(fd.get(), path);
  std::string error;
  auto decoded = DecodeStream(source, path, config, error);
  if (decoded && *decoded) return {};
  config = KubeConfig{};
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  // The parser refused the text: once more, read whole, with empty block entries filled in;
  // the first error stands if that fails too.
  auto text = platform::ReadFile(path);
  auto filled = text ? yaml::FillEmptyBlockEntries(*text) : std::nullopt;
  std::string second_error;
  if (filled && Decode(*filled, path, config, second_error)) return {};
  config = KubeConfig{};
  return std::unexpected(FileDecodeError{false, std::move(error)});
}

bool DecodeKubeConfig(std::string_view text, std::string_view name, KubeConfig& config,
                      std::string& error) {
  // The parser is given well-formed UTF-8 only: some invalid bytes make it loop for ever.
  if (auto bad = platform::FindInvalidUtf8(text)) {
    error = InvalidUtf8(name, *bad);
    return false;
  }
  // The parser takes a NUL byte for the end of the text and would never see what follows it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    error = NulByte(name, nul);
    return false;
  }
  if (Decode(text, name, config, error)) return true;
  // When the parser refuses the text, once more with empty block entries filled in; the first
  // error stands if that fails too.
  if (auto filled = yaml::FillEmptyBlockEntries(text)) {
    std::string second_error;
    if (Decode(*filled, name, config, second_error)) return true;
  }
  config = KubeConfig{};
  return false;
}

}  // namespace qov::types
