// Sources of bytes read front to back in pieces, with the one read loop over a file descriptor.
#ifndef QOV_PLATFORM_BYTE_SOURCE_H_
#define QOV_PLATFORM_BYTE_SOURCE_H_

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace qov::platform {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads at most `out.size()` (> 0) bytes into the front of `out`; 0 only at the end of input.
  virtual std::expected<std::size_t, std::string> Read(std::span<char> out) = 0;

  // Starts again from the first byte, for a request that has to be sent once more (a redirect
  // that keeps the method). False when the source cannot go back.
  virtual bool Rewind() { return false; }

  // How many bytes are left, when the source knows: what ReadAll sizes its string by.
  virtual std::optional<std::size_t> Remaining() const { return std::nullopt; }
};

// Bytes held in memory.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data) : data_(std::move(data)) {}

  std::expected<std::size_t, std::string> Read(std::span<char> out) override;
  bool Rewind() override;
  std::optional<std::size_t> Remaining() const override { return data_.size() - position_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

// An open file descriptor, read from its current offset; a read cut short by a signal is made
// again. Does not own the descriptor. `name` appears in read errors ("read <name>: <reason>").
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name);

  std::expected<std::size_t, std::string> Read(std::span<char> out) override;
  // Possible for regular files, not for pipes or sockets.
  bool Rewind() override;
  // A regular file's size less the offset: a guess, as the file may change while it is read.
  std::optional<std::size_t> Remaining() const override;
  // The errno of the last read that failed, for a caller that words the error itself.
  int last_error() const { return last_error_; }

 private:
  int fd_;
  std::string name_;
  off_t start_;  // -1 when the descriptor cannot seek
  int last_error_ = 0;
};

// At most `limit` bytes of another source, then its end: one byte more than a bound tells that
// the input goes past it. The source is read no further than that.
class BoundedSource : public ByteSource {
 public:
  BoundedSource(ByteSource& source, std::size_t limit) : source_(source), left_(limit) {}

  std::expected<std::size_t, std::string> Read(std::span<char> out) override;
  std::optional<std::size_t> Remaining() const override;

 private:
  ByteSource& source_;
  std::size_t left_;
};

// Appends everything left in `source` to `out`; on an error, what came before it stays in `out`.
std::expected<void, std::string> ReadAll(ByteSource& source, std::string& out);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_BYTE_SOURCE_H_
