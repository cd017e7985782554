// The contract of a transformer that replaces bytes of a stream while they flow, window by
// window, and the output area one call of it fills.
#ifndef QOV_PLATFORM_STREAM_TRANSFORM_H_
#define QOV_PLATFORM_STREAM_TRANSFORM_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace qov::platform {

enum class TransformStatus {
  kOk,        // the whole window was consumed
  kShortDst,  // the output area cannot take what comes next; call again once it is emptied
  kShortSrc,  // the rest of the window cannot be decided without more input (or its end)
};

struct TransformResult {
  std::size_t written = 0;   // bytes written to the front of the output area
  std::size_t consumed = 0;  // bytes consumed from the front of the window
  TransformStatus status = TransformStatus::kOk;
};

// Replaces bytes of a stream window by window. Implementations must tolerate any split of the
// input into windows: the caller hands the unconsumed rest of a window back, followed by more
// input, on the next call.
class StreamTransformer {
 public:
  virtual ~StreamTransformer() = default;
  // Drops anything carried between calls.
  virtual void Reset() = 0;
  // Writes to the front of `dst` (bytes after `written` are scratch) and consumes from the front
  // of `src`. `at_eof` is true when no input follows `src`.
  virtual TransformResult Transform(std::span<char> dst, std::string_view src, bool at_eof) = 0;
};

// The output area being filled by one Transform call.
class OutputArea {
 public:
  explicit OutputArea(std::span<char> dst) : dst_(dst) {}

  // Copies as much of [p, p + n) as fits; returns the count copied.
  std::size_t Put(const char* p, std::size_t n) {
    std::size_t k = std::min(n, dst_.size() - w_);
    std::memcpy(dst_.data() + w_, p, k);
    w_ += k;
    return k;
  }
  std::size_t room() const { return dst_.size() - w_; }
  std::size_t written() const { return w_; }

 private:
  std::span<char> dst_;
  std::size_t w_ = 0;
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_STREAM_TRANSFORM_H_
