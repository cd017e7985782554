// A one-line progress display for long uploads, on standard error.
#ifndef QOV_CMD_COMMANDS_UPLOADS_PROGRESS_H_
#define QOV_CMD_COMMANDS_UPLOADS_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qov::cmd::uploads {

// Uploads smaller than this finish too soon for a display to help.
inline constexpr uint64_t kProgressThreshold = uint64_t{4} << 20;

// "Uploading: 1.5 MiB of 8.0 MiB (18%)"
std::string FormatProgress(uint64_t sent, uint64_t total);

// Redraws the line as bytes go out, a few times a second at most, and clears it at the end.
// Draws nothing unless enabled; ForUpload enables it for large uploads when standard error is
// a terminal, so that the display never ends up in a log file or a pipe.
class ProgressLine {
 public:
  ProgressLine(uint64_t total, bool enabled, std::FILE* out = stderr)
      : total_(total), enabled_(enabled), out_(out) {}
  static ProgressLine ForUpload(uint64_t total);
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ProgressLine(ProgressLine&& other) noexcept;

  bool enabled() const { return enabled_; }
  void Update(uint64_t sent);
  void Finish();

 private:
  uint64_t total_;
  bool enabled_;
  std::FILE* out_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace qov::cmd::uploads

#endif  // QOV_CMD_COMMANDS_UPLOADS_PROGRESS_H_
