// Streams that transform their bytes while they flow: a byte source that drives a transformer
// (platform/stream_transform.h) over an input source in fixed 4096-byte windows, Chain, and the
// copy of a transformed stream to a file descriptor in large writes.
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
#include "platform/stream_transform.h"

namespace qov::cmd::txt {

// Size of the windows a transformer is given and of the output areas it writes to.
inline constexpr std::size_t kBufferSize = 4096;
// The windows are cut from reads of at least this size, and CopyTo gathers the output into
// writes of at least this size: system calls, not the transformers, set the pace otherwise.
inline constexpr std::size_t kBlockSize = std::size_t{64} << 10;

// Stream failures, as Read reports them.
inline constexpr std::string_view kErrShortDst = "transform: short destination buffer";
inline constexpr std::string_view kErrShortSrc = "transform: short source buffer";
inline constexpr std::string_view kErrInconsistent = "transform: inconsistent byte count returned";

using platform::ByteSource;

using platform::StreamTransformer;
using platform::TransformResult;
using platform::TransformStatus;

// Reads `input` through `transformer`. Once it has reported the end of input or an error it keeps
// doing so. The input is read in blocks of kBlockSize and more; the windows handed to the
// transformer are cut from them as reads of a window's free room from a regular file would fill
// it (full windows, and a short one where a read of the input came back short). Output goes
// straight into the caller's buffer while it has room for a whole output area; a Read that has
// written something returns before it would read the input again, which may wait. Not copyable.
// The transformer is used by reference and must outlive the reader.
class TransformReader : public ByteSource {
 public:
  TransformReader(std::unique_ptr<ByteSource> input, StreamTransformer& transformer);
  TransformReader(const TransformReader&) = delete;
  TransformReader& operator=(const TransformReader&) = delete;

  std::expected<std::size_t, std::string> Read(std::span<char> out) override;

 private:
  enum class InputState { kOpen, kEnd, kError };

  // Adds input to the window; false when that needs a read of the input first.
  bool Fill();
  // Reads a block of input behind what is left of the current one.
  void ReadBlock();

  std::unique_ptr<ByteSource> input_;
  StreamTransformer& transformer_;
  // The window is block_[in0_, win1_); block_[win1_, in1_) is read but not yet in the window.
  std::unique_ptr<char[]> block_;
  std::size_t in0_ = 0, win1_ = 0, in1_ = 0;
  std::array<char, kBufferSize> dst_;
  std::size_t dst0_ = 0, dst1_ = 0;  // output waiting to be handed out is dst_[dst0_, dst1_)
  InputState input_state_ = InputState::kOpen;
  // What the input reported after the block's last bytes: seen once the window has taken them.
  InputState block_end_ = InputState::kOpen;
  std::string block_error_;
  bool block_full_ = false;  // the last read of the input filled what it asked for
  bool need_input_ = true;   // the transformer waits for more input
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

// Copies everything `reader` gives to the descriptor `out_fd` ("write <out_name>: ..." when that
// fails) in writes of at least kBlockSize, but for the last one, and returns the first read or
// write error. What was read before a read error is written before the error is returned.
// `input_fd` is the descriptor the reader's input comes from (-1 if none): when it is not a regular
// file and the reader is about to wait for it with nothing there yet, the output gathered so far is
// written first, so that a slow source still streams.
std::expected<void, std::string> CopyTo(ByteSource& reader, int input_fd, int out_fd,
                                        const std::string& out_name);

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_STREAM_H_
