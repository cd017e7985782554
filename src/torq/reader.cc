/*
 * Feeds request bodies from a string or an open descriptor, and lets a body be replayed from where
 * it began.
 */
#include "torq/reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace torq {

std::expected<size_t, Error> StringReader::Read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

bool StringReader::Rewind() {
  position_ = 0;
  return true;
}

// Seeking by 0 from the current offset moves nothing and returns it, so Rewind goes back to that
// point, not to the start of the file.
FdReader::FdReader(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), start_(::lseek(fd, 0, SEEK_CUR)) {}

std::expected<size_t, Error> FdReader::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) {
      return std::unexpected(Error::New(qov::platform::PathError("read", name_, errno)));
    }
  }
}

bool FdReader::Rewind() { return start_ >= 0 && ::lseek(fd_, start_, SEEK_SET) == start_; }

}  // namespace torq
