// A one-line progress display for long operations, on standard error.
#ifndef QOV_PLATFORM_PROGRESS_H_
#define QOV_PLATFORM_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace qov::platform {

// Jobs smaller than this finish too soon for a display to help.
inline constexpr uint64_t kProgressThreshold = uint64_t{4} << 20;

// "Uploading: 1.5 MiB of 8.0 MiB (18%)" for the label "Uploading".
std::string FormatProgress(std::string_view label, uint64_t done, uint64_t total);

// Redraws the line as the work goes on, a few times a second at most, and clears it at the
// end. Draws nothing unless enabled; ForTerminal enables it for large jobs when standard error
// is a terminal, so that the display never ends up in a log file or a pipe.
class ProgressLine {
 public:
  ProgressLine(std::string label, uint64_t total, bool enabled, std::FILE* out = stderr)
      : label_(std::move(label)), total_(total), enabled_(enabled), out_(out) {}
  static ProgressLine ForTerminal(std::string label, uint64_t total);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ProgressLine(ProgressLine&& other) noexcept;

  bool enabled() const { return enabled_; }
  void Update(uint64_t done);
  void Finish();

 private:
  std::string label_;
  uint64_t total_;
  bool enabled_;
  std::FILE* out_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace qov::platform

#endif  // QOV_PLATFORM_PROGRESS_H_
