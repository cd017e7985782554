/*
 * Formats byte counts as progress text and redraws it in place on one line. Update sets drawn_
 * when it draws, and Finish clears the line only if that is set; a move hands this duty to the new
 * object.
 */
#include "platform/progress.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/terminal.h"

namespace qov::platform {
namespace {

std::string HumanSize(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // 1536 bytes become 1.5 KiB; the bound stops at TiB, so larger values just grow in that unit.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

std::string FormatProgress(std::string_view label, uint64_t done, uint64_t total) {
  // An empty job counts as complete, and `done` beyond `total` still gives 100. Division rounds
  // down: 3 of 8 gives 37.
  uint64_t percent = total == 0 ? 100 : std::min<uint64_t>(done, total) * 100 / total;
  return std::string(label) + ": " + HumanSize(done) + " of " + HumanSize(total) + " (" +
         std::to_string(percent) + "%)";
}

ProgressLine ProgressLine::ForTerminal(std::string label, uint64_t total) {
  return ProgressLine(std::move(label), total,
                      total >= kProgressThreshold && IsTerminal(STDERR_FILENO));
}

ProgressLine::ProgressLine(ProgressLine&& other) noexcept
    : label_(std::move(other.label_)),
      total_(other.total_),
      enabled_(std::exchange(other.enabled_, false)),
      out_(other.out_),
      drawn_(std::exchange(other.drawn_, false)),
      last_draw_(other.last_draw_) {}

void ProgressLine::Update(uint64_t done) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // The first draw and any at or past the total skip the 200 ms limit, so completion shows at
  // once.
  if (drawn_ && done < total_ && now - last_draw_ < std::chrono::milliseconds(200)) return;
  last_draw_ = now;
  drawn_ = true;
  std::fprintf(out_, "\r\x1b[K%s", FormatProgress(label_, done, total_).c_str());
  std::fflush(out_);
}

void ProgressLine::Finish() {
  if (!drawn_) return;
  drawn_ = false;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
}

}  // namespace qov::platform
