// Streams that transform their bytes while they flow: a transformer contract, a reader that
// drives a transformer over an input reader with two fixed 4096-byte buffers, and Chain.
#ifndef QOV_CMD_COMMANDS_TXT_STREAM_H_
#define QOV_CMD_COMMANDS_TXT_STREAM_H_

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qov::cmd::txt {

// Size of both buffers of a TransformReader: the source window and the output area.
inline constexpr std::size_t kBufferSize = 4096;

// Stream failures, as Read reports them.
inline constexpr std::string_view kErrShortDst = "transform: short destination buffer";
inline constexpr std::string_view kErrShortSrc = "transform: short source buffer";
inline constexpr std::string_view kErrInconsistent = "transform: inconsistent byte count returned";

// The outcome of one read. A plain value rather than std::expected: libstdc++'s expected does
// not build with clang 14, which the fuzz target of this code needs.
struct ReadResult {
  std::size_t n = 0;  // bytes read; 0 without an error only at the end of input
  std::string error;  // why the read failed; empty when it did not

  bool ok() const { return error.empty(); }
  static ReadResult Failed(std::string error) { return {0, std::move(error)}; }
};

// A source of bytes.
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at most `out.size()` (> 0) bytes into `out`. Once it has reported the end of input or
  // an error it keeps doing so.
  virtual ReadResult Read(std::span<char> out) = 0;
};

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

// Reads `input` through `transformer`. Not copyable (it holds its buffers inline). The
// transformer is used by reference and must outlive the reader.
class TransformReader : public Reader {
 public:
  TransformReader(std::unique_ptr<Reader> input, StreamTransformer& transformer);
  TransformReader(const TransformReader&) = delete;
  TransformReader& operator=(const TransformReader&) = delete;

  ReadResult Read(std::span<char> out) override;

 private:
  enum class InputState { kOpen, kEnd, kError };

  std::unique_ptr<Reader> input_;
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
std::unique_ptr<Reader> Chain(std::unique_ptr<Reader> input, Transformers&... transformers) {
  ((transformers.Reset(),
    input = std::make_unique<TransformReader>(std::move(input), transformers)),
   ...);
  return input;
}

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_STREAM_H_
