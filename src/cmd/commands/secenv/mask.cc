#include "cmd/commands/secenv/mask.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/byte_source.h"
#include "platform/fs.h"

namespace qov::cmd::secenv {
namespace {

// What a pipe of the command's holds: more than the usual 64 KiB, so that the command and qov
// wait for each other less often. What is read from it at once stays in the second-level cache
// while it is searched and copied.
constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kReadSize = std::size_t{128} << 10;

std::vector<std::string> Masked(const std::vector<std::string>& values) {
  std::vector<std::string> masked;
  for (const std::string& value : values) {
    if (value.size() >= kMinMaskedLength) masked.push_back(value);
  }
  return masked;
}

std::size_t Longest(const std::vector<std::string>& values) {
  std::size_t longest = 0;
  for (const std::string& value : values) longest = std::max(longest, value.size());
  return longest;
}

}  // namespace

OutputMask::OutputMask(const std::vector<std::string>& values)
    : OutputMask(Masked(values), Longest(Masked(values))) {}

OutputMask::OutputMask(std::vector<std::string> masked, std::size_t longest)
    // The held-back end is shorter than the longest value.
    : capacity_(kReadSize + longest),

      streams_{{STDOUT_FILENO, platform::LiteralReplacer::Hiding(masked, kMask)},
               {STDERR_FILENO, platform::LiteralReplacer::Hiding(std::move(masked), kMask)}} {}

std::expected<void, std::string> OutputMask::Attach(platform::RunOptions& options) {
  platform::UniqueFd* child_ends[2] = {&options.child_stdout, &options.child_stderr};
  for (int i = 0; i < 2; ++i) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + strerror(errno));
    // Where a larger pipe is refused, the usual one serves.
    (void)fcntl(fds[1], F_SETPIPE_SZ, kPipeSize);
    Stream& s = streams_[i];
    s.from = platform::UniqueFd(fds[0]);
    *child_ends[i] = platform::UniqueFd(fds[1]);
    s.in = std::make_unique_for_overwrite<char[]>(capacity_);
    s.out = std::make_unique_for_overwrite<char[]>(capacity_);
    options.readers.push_back({s.from.get(), [this, &s] { return Pump(s); }});
  }
  return {};
}

bool OutputMask::Pump(Stream& s) {
  platform::FdSource source(s.from.get(), "command output");
  auto n = source.Read(std::span<char>(s.in.get() + s.held, capacity_ - s.held));
  const bool at_eof = !n || *n == 0;
  // A stream we cannot write to is closed, so that the command's next write to it fails (or
  // ends it by SIGPIPE) as it would have on ours.
  if (!Pass(s, s.held + (at_eof ? 0 : *n), at_eof) || at_eof) {
    s.from = platform::UniqueFd();
    return false;
  }
  return true;
}

bool OutputMask::Pass(Stream& s, std::size_t filled, bool at_eof) {
  std::string_view rest(s.in.get(), filled);
  for (;;) {
    platform::TransformResult r =
        s.hider.Transform(std::span<char>(s.out.get(), capacity_), rest, at_eof);
    rest.remove_prefix(r.consumed);
    if (r.written != 0 &&
        !platform::WriteAll(s.to, std::string_view(s.out.get(), r.written), "output")) {
      return false;
    }
    if (r.status != platform::TransformStatus::kShortDst) break;
  }
  std::memmove(s.in.get(), rest.data(), rest.size());
  s.held = rest.size();
  return true;
}

}  // namespace qov::cmd::secenv
