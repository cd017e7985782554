/*
 * Checks the text of a progress report and the bytes drawn for it on a terminal. One test compares
 * formatted lines directly; the other captures a drawn line in memory, with drawing on and off.
 */
#include "platform/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qov::platform {
namespace {

TEST(ProgressTest, Format) {
  struct Case {
    uint64_t sent, total;
    std::string text;
  };
  // The percentage is cut, not rounded: 1.5 of 8.0 MiB is 18.75% and shows as 18%. A total of zero
  // counts as 100%, which avoids dividing by it.
  const Case cases[] = {
      {0, 8 << 20, "Uploading: 0 B of 8.0 MiB (0%)"},
      {1536 << 10, 8 << 20, "Uploading: 1.5 MiB of 8.0 MiB (18%)"},
      {uint64_t{1} << 30, uint64_t{1} << 30, "Uploading: 1.0 GiB of 1.0 GiB (100%)"},
      {10, 0, "Uploading: 10 B of 0 B (100%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatProgress("Uploading", c.sent, c.total), c.text);
}

std::string Drawn(bool enabled) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  {
    // The inner scope ends the line's life while the stream is still open, so the closing
    // "\r\x1b[K" that wipes it is captured too.
    ProgressLine line("Uploading", 100, enabled, out);
    line.Update(50);
    line.Update(100);
  }
  // fclose brings text and size up to date; the buffer stays allocated and is freed here after the
  // copy.
  std::fclose(out);
  std::string drawn(text, size);
  std::free(text);
  return drawn;
}

TEST(ProgressTest, DrawsOnlyWhenEnabledAndClearsItsLine) {
  EXPECT_EQ(Drawn(true),
            "\r\x1b[KUploading: 50 B of 100 B (50%)\r\x1b[KUploading: 100 B of 100 B (100%)"
            "\r\x1b[K");
  EXPECT_EQ(Drawn(false), "");
}

}  // namespace
}  // namespace qov::platform
