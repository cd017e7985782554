// Streams that transform their bytes while they flow: a transformer contract, a byte source that
// drives a transformer over an input source with two fixed 4096-byte buffers, and Chain.
#ifndef QOV_CMD_COMMANDS_TXT_STREAM_H_
#define QOV_CMD_COMMANDS_TXT_STREAM_H_

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/byte_source.h"

namespace qov::cmd::txt {

// Size of both buffers of a TransformReader: the source window and the output area.
inline constexpr std::size_t kBufferSize = 4096;

// Stream failures, as Read reports them.
inline constexpr std::string_view kErrShortDst = "transform: short destination buffer";
inline constexpr std::string_view kErrShortSrc = "transform: short source buffer";
inline constexpr std::string_view kErrInconsistent = "transform: inconsistent byte count returned";

using platform::ByteSource;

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

// Reads `input` through `transformer`. Once it has reported the end of input or an error it keeps
// doing so. Not copyable (it holds its buffers inline). The transformer is used by reference and
// must outlive the reader.
class TransformReader : public ByteSource {
 public:
  TransformReader(std::unique_ptr<ByteSource> input, StreamTransformer& transformer);
  TransformReader(const TransformReader&) = delete;
  TransformReader& operator=(const TransformReader&) = delete;

  std::expected<std::size_t, std::string> Read(std::span<char> out) override;

 private:
  enum class InputState { kOpen, kEnd, kError };

  std::unique_ptr<ByteSource> input_;
  StreamTransformer& transformer_;
  std::array<char, kBufferSize> src_;
  std::array<char, kBufferSize> dst_;
  std::size_t src0_ = 0, src1_ = 0;  // unconsumed input is src_[src0_, src1_)
  std::size_t dst0_ = 0, dst1_ = 0;  // output waiting to be handed out is dst_[dst0_, dst1_)
  InputState input_state_ = InputState::kOpen;
  bool complete_ = false;
  std::string error_;  // the stream's final error once complete_; empty at a clean end
};

// Wraps `input` in one TransformReader per transformer, in order, after resetting each: the first
// transformer sees the raw input. With no transformers, returns `input` itself.
template <typename... Transformers>
std::unique_ptr<ByteSource> Chain(std::unique_ptr<ByteSource> input,
                                  Transformers&... transformers) {
  ((transformers.Reset(),
    input = std::make_unique<TransformReader>(std::move(input), transformers)),
   ...);
  return input;
}

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_STREAM_H_
