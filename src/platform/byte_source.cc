#include "platform/byte_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace qov::platform {

std::expected<std::size_t, std::string> StringSource::Read(std::span<char> out) {
  std::size_t n = std::min(out.size(), data_.size() - position_);
  std::memcpy(out.data(), data_.data() + position_, n);
  position_ += n;
  return n;
}

bool StringSource::Rewind() {
  position_ = 0;
  return true;
}

FdSource::FdSource(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), start_(::lseek(fd, 0, SEEK_CUR)) {}

std::expected<std::size_t, std::string> FdSource::Read(std::span<char> out) {
  for (;;) {
    ssize_t n = ::read(fd_, out.data(), out.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) {
      last_error_ = errno;
      return std::unexpected(PathError("read", name_, errno));
    }
  }
}

bool FdSource::Rewind() { return start_ >= 0 && ::lseek(fd_, start_, SEEK_SET) == start_; }

std::optional<std::size_t> FdSource::Remaining() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  off_t offset = ::lseek(fd_, 0, SEEK_CUR);
  if (offset < 0 || offset > st.st_size) return std::nullopt;
  return static_cast<std::size_t>(st.st_size - offset);
}

std::expected<std::size_t, std::string> BoundedSource::Read(std::span<char> out) {
  if (left_ == 0) return 0;
  auto n = source_.Read(out.first(std::min(out.size(), left_)));
  if (n) left_ -= *n;
  return n;
}

std::optional<std::size_t> BoundedSource::Remaining() const {
  auto remaining = source_.Remaining();
  if (!remaining) return std::nullopt;
  return std::min(*remaining, left_);
}

std::expected<void, std::string> ReadAll(ByteSource& source, std::string& out) {
  // Straight into the string's spare room: no copy, and no large buffer on the stack. A source
  // that knows its size is read into a string of that size and one byte more, which the read
  // that finds the end uses: a small file costs a small allocation, not pages of heap.
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  std::optional<std::size_t> remaining = source.Remaining();
  std::size_t piece = remaining ? *remaining + 1 : kPiece;
  for (;;) {
    std::expected<std::size_t, std::string> n;
    const std::size_t used = out.size();
    out.resize_and_overwrite(used + piece, [&](char* data, std::size_t) {
      n = source.Read(std::span(data + used, piece));
      return used + n.value_or(0);
    });
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return {};
    piece = out.capacity() > out.size() ? out.capacity() - out.size() : kPiece;
  }
}

}  // namespace qov::platform
