#include "platform/banner.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/figlet/figlet.h"

namespace qov::platform {
namespace {

using Rows = std::vector<std::string>;

// A three-row font whose baseline is its middle row: the hard blank is '$', rows end with '@'
// ('@@' on the last). 'a' has ink on the top two rows, 'b' only on the baseline row, every other
// character is blank but for its own letter on the top row.
std::string TinyFont() {
  std::string font = "flf2a$ 3 2 8 0 1\ncomment line\n";
  for (int code = 32; code <= 126; ++code) {
    char c = static_cast<char>(code);
    if (c == 'a') {
      font += "a$a @\naaa @\n    @@\n";
    } else if (c == 'b') {
      font += "    @\nbb  @\n    @@\n";
    } else {
      font += std::string(1, code == '@' || code == ' ' ? ' ' : c) + "  @\n   @\n   @@\n";
    }
  }
  return font;
}

TEST(FigletTest, RowsAreJoinedTrimmedAndBlankRowsFromTheBaselineDownDropped) {
  struct Case {
    std::string text;
    Rows rows;
  } cases[] = {
      // The hard blank is a space; the blank row below the baseline goes.
      {"aa", {"a a a a", "aaa aaa"}},
      // A blank row above the baseline stays, and so does the baseline row when it has ink.
      {"b", {"", "bb"}},
      // A blank baseline row goes too.
      {" ", {""}},
      {"xa", {"x  a a", "   aaa"}},
  };
  for (const auto& c : cases) {
    auto rows = figlet::Render(TinyFont(), c.text, true);
    ASSERT_TRUE(rows.has_value()) << c.text << ": " << rows.error();
    EXPECT_EQ(*rows, c.rows) << c.text;
  }
}

TEST(FigletTest, StrictModeRefusesWhatIsNotPrintableAscii) {
  EXPECT_EQ(figlet::Render(TinyFont(), "a\xc3\xa9", true).error(), "invalid input.");
  auto lenient = figlet::Render(TinyFont(), "\t", false);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(*lenient, Rows{"?"});
}

TEST(FigletTest, MalformedFontsAreErrors) {
  for (const char* font : {"not a font", "flf2a$ 3 2 8 0 0\nx@\n", "flf2a$ 3 4 8 0 0\n"}) {
    EXPECT_FALSE(figlet::Render(font, "a", true).has_value()) << font;
  }
}

TEST(BannerTest, RowsArePaintedOrLeftPlain) {
  const std::string_view rows[] = {"", "ab"};
  EXPECT_EQ(PaintRows(rows, "green"), "\033[32m\033[0m\n\033[32mab\033[0m\n");
  EXPECT_EQ(PaintRows(rows, ""), "\nab\n");
}

TEST(BannerTest, BuiltInRowsAreTheProgramNameInDoh) {
  // 25 rows in the font; its baseline is the last one, which is blank for "qov".
  ASSERT_EQ(kBannerRows.size(), 24u);
  EXPECT_EQ(kBannerRows.front(), "");
  EXPECT_EQ(kBannerRows.back(), "           qqqqqqqqq");
  EXPECT_EQ(kBannerRows[6], "   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           vvvvvvv");
  for (std::string_view row : kBannerRows) EXPECT_FALSE(row.ends_with(' ')) << row;
}

}  // namespace
}  // namespace qov::platform
