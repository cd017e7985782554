// Sources of request bodies, read front to back in pieces.
#ifndef QOV_TORQ_READER_H_
#define QOV_TORQ_READER_H_

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string>

#include "fenk/errtools/errtools.h"

namespace torq {

using fenk::errtools::Error;

class Reader {
 public:
  virtual ~Reader() = default;

  // Up to `size` bytes into `buffer`; 0 at the end.
  virtual std::expected<size_t, Error> Read(char* buffer, size_t size) = 0;

  // Starts again from the first byte, for a request that has to be sent once more (a redirect
  // that keeps the method). False when the source cannot go back.
  virtual bool Rewind() { return false; }
};

// Bytes held in memory; their length is known before sending.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}

  std::expected<size_t, Error> Read(char* buffer, size_t size) override;
  bool Rewind() override;
  size_t size() const { return data_.size(); }

 private:
  std::string data_;
  size_t position_ = 0;
};

// An open file descriptor, read from its current offset. Does not own the descriptor. `name`
// appears in read errors ("read <name>: <reason>").
class FdReader : public Reader {
 public:
  FdReader(int fd, std::string name);

  std::expected<size_t, Error> Read(char* buffer, size_t size) override;
  // Possible for regular files, not for pipes or sockets.
  bool Rewind() override;

 private:
  int fd_;
  std::string name_;
  off_t start_;  // -1 when the descriptor cannot seek
};

}  // namespace torq

#endif  // QOV_TORQ_READER_H_
