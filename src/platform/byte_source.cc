#include "platform/byte_source.h"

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
    if (errno != EINTR) return std::unexpected(PathError("read", name_, errno));
  }
}

bool FdSource::Rewind() { return start_ >= 0 && ::lseek(fd_, start_, SEEK_SET) == start_; }

std::expected<void, std::string> ReadAll(ByteSource& source, std::string& out) {
  // Straight into the string's spare room: no copy, and no large buffer on the stack, whose
  // far pages every run that reads a small file would fault in.
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  for (;;) {
    std::expected<std::size_t, std::string> n;
    const std::size_t used = out.size();
    out.resize_and_overwrite(used + kPiece, [&](char* data, std::size_t) {
      n = source.Read(std::span(data + used, kPiece));
      return used + n.value_or(0);
    });
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return {};
  }
}

}  // namespace qov::platform
