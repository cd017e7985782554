#include "platform/banner.h"

#include <gtest/gtest.h>

namespace qov::platform {
namespace {

// A three-row font with baseline 2: the hard blank is '$', rows end with '@' ('@@' on the last).
std::string TinyFont() {
  std::string font = "flf2a$ 3 2 8 0 1\ncomment line\n";
  for (int code = 32; code <= 126; ++code) {
    char c = static_cast<char>(code);
    if (c == 'a') {
      font += "a$a @\n";
      font += "aaa @\n";
      font += "    @@\n";
    } else {
      font += std::string(1, code == '@' ? '#' : c) + "  @\n";
      font += "   @\n";
      font += "   @@\n";
    }
  }
  return font;
}

TEST(BannerTest, RowsAreJoinedColouredAndTrimmed) {
  auto out = RenderFiglet(TinyFont(), "aa", "green", true);
  ASSERT_TRUE(out.has_value()) << out.error();
  // The hard blank turns into a space; the blank last row (below the baseline) is dropped.
  EXPECT_EQ(*out, "\033[32ma a a a\033[0m\n\033[32maaa aaa\033[0m\n");
}

TEST(BannerTest, BlankRowsAboveTheBaselineStay) {
  auto out = RenderFiglet(TinyFont(), " ", "", true);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "\n\n");
}

TEST(BannerTest, StrictModeRefusesWhatIsNotPrintableAscii) {
  EXPECT_EQ(RenderFiglet(TinyFont(), "a\xc3\xa9", "green", true).error(), "invalid input.");
  auto lenient = RenderFiglet(TinyFont(), "\t", "", false);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(*lenient, "?\n\n");
}

TEST(BannerTest, EmbeddedDohFontRendersTheProgramName) {
  auto out = RenderFiglet(kDohFont, "qov", "green", true);
  ASSERT_TRUE(out.has_value()) << out.error();
  size_t rows = 0;
  for (size_t at = 0; (at = out->find("\033[32m", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, 25u);  // the font's height; its baseline is its last row, so none is dropped
  EXPECT_NE(out->find("\033[32m   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           vvvvvvv"
                      "\033[0m\n"),
            std::string::npos);
  EXPECT_EQ(out->find(" \033[0m"), std::string::npos);  // trailing spaces trimmed
}

TEST(BannerTest, MalformedFontsAreErrors) {
  EXPECT_FALSE(RenderFiglet("not a font", "a", "", true).has_value());
  EXPECT_FALSE(RenderFiglet("flf2a$ 3 2 8 0 0\nx@\n", "a", "", true).has_value());
}

}  // namespace
}  // namespace qov::platform
