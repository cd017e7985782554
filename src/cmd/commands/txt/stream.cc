#include "cmd/commands/txt/stream.h"

#include <algorithm>
#include <cstring>

namespace qov::cmd::txt {

TransformReader::TransformReader(std::unique_ptr<ByteSource> input, StreamTransformer& transformer)
    : input_(std::move(input)), transformer_(transformer) {}

std::expected<std::size_t, std::string> TransformReader::Read(std::span<char> out) {
  for (;;) {
    if (dst0_ != dst1_) {
      std::size_t n = std::min(out.size(), dst1_ - dst0_);
      std::memcpy(out.data(), dst_.data() + dst0_, n);
      dst0_ += n;
      return n;
    }
    if (complete_) {
      if (!error_.empty()) return std::unexpected(error_);
      return 0;
    }

    // Transform what is waiting, and flush the transformer once the input has ended.
    if (src0_ != src1_ || input_state_ != InputState::kOpen) {
      TransformResult r =
          transformer_.Transform(dst_, std::string_view(src_.data() + src0_, src1_ - src0_),
                                 input_state_ == InputState::kEnd);
      dst0_ = 0;
      dst1_ = r.written;
      src0_ += r.consumed;
      bool progress = r.written != 0 || r.consumed != 0;
      if (r.status == TransformStatus::kOk) {
        if (src0_ != src1_ && error_.empty()) error_ = kErrInconsistent;
        complete_ = !error_.empty() || input_state_ != InputState::kOpen;
        continue;
      }
      if (r.status == TransformStatus::kShortDst && progress) continue;
      bool window_full = src1_ - src0_ == src_.size();
      if (r.status != TransformStatus::kShortSrc || window_full ||
          input_state_ != InputState::kOpen) {
        complete_ = true;
        // An input error says more than what the transformer made of its consequences.
        if (input_state_ != InputState::kError) {
          error_ = r.status == TransformStatus::kShortDst ? kErrShortDst : kErrShortSrc;
        }
        continue;
      }
    }

    if (src0_ != 0) {
      std::memmove(src_.data(), src_.data() + src0_, src1_ - src0_);
      src1_ -= src0_;
      src0_ = 0;
    }
    auto r = input_->Read(std::span<char>(src_.data() + src1_, src_.size() - src1_));
    if (!r) {
      input_state_ = InputState::kError;
      error_ = std::move(r.error());
    } else if (*r == 0) {
      input_state_ = InputState::kEnd;
    } else {
      src1_ += *r;
    }
  }
}

}  // namespace qov::cmd::txt
