/*
 * Checks DoubleQuoted, which quotes text so that a terminal shows it without acting on it, and
 * DecodeRune, which reads the first UTF-8 character of a text. Both take malformed input one byte
 * at a time.
 */
#include "platform/escape.h"

#include <gtest/gtest.h>

#include "platform/utf8.h"

namespace qov::platform {
namespace {

TEST(DoubleQuotedTest, EscapesWhatATerminalWouldNotShowAsIs) {
  // Some literals below are split because a hex escape takes in every hex digit that follows:
  // "\xff" and "b" in one piece would read as "\xffb".
  struct Case {
    std::string text;
    // In the raw strings the backslashes are plain characters, so \x01 there is four characters
    // and not one byte.
    std::string want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\r\x01\x1b[2J\x7f", R"("\n\t\r\x01\x1b[2J\x7f")"},
      {"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x99\x82",
       "\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x99\x82\""},
      // Bytes that are not UTF-8: stray, truncated, overlong, surrogate, past U+10FFFF.
      {"a\xff"
       "b",
       R"("a\xffb")"},
      {"\xc3", R"("\xc3")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},
      {"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      // A lead byte followed by a non-continuation keeps the next character whole.
      {"\xc3"
       "A\xe2\x82\xac",
       "\"\\xc3A\xe2\x82\xac\""},
      // Characters that act on the terminal unseen.
      {"\xc2\x85", R"("\u0085")"},
      {"abc\xe2\x80\xae"
       "def",
       R"("abc\u202edef")"},
      {"\xef\xbb\xbfx", R"("\ufeffx")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DoubleQuoted(c.text), c.want) << c.want;
  }
}

TEST(DecodeRuneTest, LengthsAndValues) {
  struct Case {
    std::string text;
    char32_t value;
    std::size_t length;
    // The value alone does not tell: 0x80 is both the character C2 80 and the stray byte 80. An
    // invalid sequence gives its first byte and length 1, so F0 80 80 80 leaves three bytes to
    // decode.
    bool valid;
  } cases[] = {
      {"A", U'A', 1, true},
      {"\xc2\x80", 0x80, 2, true},
      {"\xef\xbf\xbf", 0xFFFF, 3, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      {"\x80", 0x80, 1, false},
      {"\xf0\x80\x80\x80", 0xF0, 1, false},
      {"\xf8\x88\x80\x80\x80", 0xF8, 1, false},
  };
  for (const auto& c : cases) {
    Rune r = DecodeRune(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.length, c.length) << c.text;
    EXPECT_EQ(r.valid, c.valid) << c.text;
  }
}

}  // namespace
}  // namespace qov::platform
