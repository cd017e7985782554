#include "cmd/commands/txt/stream.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/fs.h"

namespace qov::cmd::txt {
namespace {

// The block holds what is left of a window (less than kBufferSize) and a read of kBlockSize.
constexpr std::size_t kBlockCapacity = kBlockSize + kBufferSize;

// Whether reading `fd` now would find something (or its end) without waiting.
bool ReadyToRead(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace

TransformReader::TransformReader(std::unique_ptr<ByteSource> input, StreamTransformer& transformer)
    : input_(std::move(input)),
      transformer_(transformer),
      block_(std::make_unique_for_overwrite<char[]>(kBlockCapacity)) {}

bool TransformReader::Fill() {
  const std::size_t want = kBufferSize - (win1_ - in0_);
  const std::size_t have = in1_ - win1_;
  // A read of the window's room from a regular file fills it; one that came back short, or an
  // input that has ended, gives what there is.
  if (have >= want || (have > 0 && (!block_full_ || block_end_ != InputState::kOpen))) {
    win1_ += std::min(want, have);
    return true;
  }
  if (have == 0 && block_end_ != InputState::kOpen) {
    input_state_ = block_end_;
    if (input_state_ == InputState::kError) error_ = std::move(block_error_);
    return true;
  }
  return false;
}

void TransformReader::ReadBlock() {
  if (in0_ != 0) {
    std::memmove(block_.get(), block_.get() + in0_, in1_ - in0_);
    win1_ -= in0_;
    in1_ -= in0_;
    in0_ = 0;
  }
  const std::size_t room = kBlockCapacity - in1_;
  auto r = input_->Read(std::span<char>(block_.get() + in1_, room));
  if (!r) {
    block_end_ = InputState::kError;
    block_error_ = std::move(r.error());
  } else if (*r == 0) {
    block_end_ = InputState::kEnd;
  } else {
    in1_ += *r;
    block_full_ = *r == room;
  }
}

std::expected<std::size_t, std::string> TransformReader::Read(std::span<char> out) {
  std::size_t w = 0;
  for (;;) {
    if (dst0_ != dst1_) {
      std::size_t n = std::min(out.size() - w, dst1_ - dst0_);
      std::memcpy(out.data() + w, dst_.data() + dst0_, n);
      dst0_ += n;
      w += n;
    }
    // A whole output area must fit for the transformer to write in place.
    if (w != 0 && out.size() - w < kBufferSize) return w;
    if (complete_) {
      if (w != 0) return w;
      if (!error_.empty()) return std::unexpected(error_);
      return 0;
    }

    if (need_input_) {
      if (!Fill()) {
        if (w != 0) return w;  // hand out what is done before a read that may wait
        ReadBlock();
        continue;
      }
      need_input_ = false;
    }

    // Transform what is waiting, and flush the transformer once the input has ended.
    if (win1_ == in0_ && input_state_ == InputState::kOpen) {
      need_input_ = true;
      continue;
    }
    const bool in_place = out.size() - w >= kBufferSize;
    std::span<char> area = in_place ? out.subspan(w, kBufferSize) : std::span<char>(dst_);
    TransformResult r =
        transformer_.Transform(area, std::string_view(block_.get() + in0_, win1_ - in0_),
                               input_state_ == InputState::kEnd);
    if (in_place) {
      w += r.written;
    } else {
      dst0_ = 0;
      dst1_ = r.written;
    }
    in0_ += r.consumed;
    bool progress = r.written != 0 || r.consumed != 0;
    if (r.status == TransformStatus::kOk) {
      if (in0_ != win1_ && error_.empty()) error_ = kErrInconsistent;
      complete_ = !error_.empty() || input_state_ != InputState::kOpen;
      need_input_ = true;
      continue;
    }
    if (r.status == TransformStatus::kShortDst && progress) continue;
    bool window_full = win1_ - in0_ == kBufferSize;
    if (r.status != TransformStatus::kShortSrc || window_full ||
        input_state_ != InputState::kOpen) {
      complete_ = true;
      // An input error says more than what the transformer made of its consequences.
      if (input_state_ != InputState::kError) {
        error_ = r.status == TransformStatus::kShortDst ? kErrShortDst : kErrShortSrc;
      }
      continue;
    }
    need_input_ = true;
  }
}

std::expected<void, std::string> CopyTo(ByteSource& reader, int input_fd, int out_fd,
                                        const std::string& out_name) {
  struct stat st {};
  const bool may_wait = input_fd >= 0 && (::fstat(input_fd, &st) != 0 || !S_ISREG(st.st_mode));
  auto buf = std::make_unique_for_overwrite<char[]>(kBlockCapacity);
  std::size_t fill = 0;
  auto flush = [&]() -> std::expected<void, std::string> {
    auto written = platform::WriteAll(out_fd, std::string_view(buf.get(), fill), out_name);
    fill = 0;
    return written;
  };
  for (;;) {
    auto n = reader.Read(std::span<char>(buf.get() + fill, kBlockCapacity - fill));
    if (!n) {
      if (auto written = flush(); !written) return written;
      return std::unexpected(std::move(n.error()));
    }
    if (*n == 0) return flush();
    fill += *n;
    if (fill >= kBlockSize || (may_wait && !ReadyToRead(input_fd))) {
      if (auto written = flush(); !written) return written;
    }
  }
}

}  // namespace qov::cmd::txt
