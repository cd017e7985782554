/*
 * Pins down three levels of UTF-8 handling. The lowest step decodes one sequence and reports what
 * it saw without rejecting it; the check for the first invalid sequence applies the strict rules;
 * the prefix function tells how much of a chunk can be used before a character that is still
 * incomplete. The tables share many byte patterns, so the same bytes can be compared across
 * levels: a surrogate decodes to a value in one and is a fault in another.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qov::platform {
namespace {

TEST(Utf8Test, FindsTheFirstInvalidSequence) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::size_t> offset;
  };
  // The offset is that of the faulty sequence's first byte, not of the byte that breaks it:
  // "\xe2\x82x" gives 0 although the x stands at 2. The text with a NUL needs an explicit length,
  // since a plain literal would end there.
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt},
      {"one to four bytes, the edges of each length",
       "a\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",
       std::nullopt},
      {"the last code point before the surrogates and the first after", "\xed\x9f\xbf\xee\x80\x80",
       std::nullopt},
      {"a stray continuation byte", "ab\x80", 2},
      {"overlong two bytes", "x\xc0\xaf", 1},
      {"overlong three bytes", "\xe0\x9f\xbf", 0},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0},
      {"a surrogate", "ok \xed\xa0\x80", 3},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"a lead byte that never starts a sequence", "\xf8\x88\x80\x80\x80", 0},
      {"cut short at the end", "caf\xc3", 3},
      {"cut short before ASCII", "\xe2\x82x", 0},
      {"the first of two faults", "\xff\xc0", 0},
      {"a NUL is valid", std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindInvalidUtf8(c.text), c.offset);
  }
}

TEST(Utf8Test, TheStepReadsWhatTheLeadByteAnnouncesWithoutJudgingIt) {
  struct Case {
    std::string name;
    std::string text;
    char32_t value;
    std::size_t length;
    // The caller judges by these flags: continued is false when a byte read after the lead is not
    // 10xxxxxx, shortest is false when fewer bytes could hold the value.
    bool continued, shortest;
  };
  // Payload bits are joined even from a bad byte: E2 04 AA gives 0x2000 + 0x100 + 0x2A = 0x212A.
  // When the text ends too early, or the byte cannot lead a sequence of up to four, the step takes
  // one byte and returns it as the value.
  const std::vector<Case> cases = {
      {"ASCII", "a\xc3", U'a', 1, true, true},
      {"two bytes", "\xc3\xa9x", 0xE9, 2, true, true},
      {"four bytes past U+10FFFF", "\xf7\xbf\xbf\xbf", 0x1FFFFF, 4, true, true},
      {"a surrogate", "\xed\xa0\x80", 0xD800, 3, true, true},
      {"overlong", "\xc1\xa1", U'a', 2, true, false},
      {"a byte after the lead that does not continue", "\xe2\x04\xaa", 0x212A, 3, false, true},
      {"cut short", "\xe2\x84", 0xE2, 1, true, true},
      {"a continuation byte", "\x80", 0x80, 1, true, true},
      {"a lead byte of five", "\xf8\x88\x80\x80\x80", 0xF8, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Sequence s = ReadUtf8Sequence(c.text);
    EXPECT_EQ(s.value, c.value);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.continued, c.continued);
    EXPECT_EQ(s.shortest, c.shortest);
  }
}

TEST(Utf8Test, WholePrefixHoldsBackASequenceCutAtTheEnd) {
  struct Case {
    std::string text;
    std::size_t whole;
  };
  // A cut sequence is left out whole: "x\xf0\x9f\x98" lacks the last of four bytes, so 1 byte is
  // usable; with "\x80" added all 5 are.
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"ab\xc3", 2},
      {"ab\xc3\xa9", 4},
      {"\xe2\x82", 0},
      {"x\xe2\x82\xac", 4},
      {"x\xf0\x9f\x98", 1},
      {"x\xf0\x9f\x98\x80", 5},
      // Continuation bytes without a lead are malformed, not cut short: the check finds them.
      {"\x80\x80\x80\x80", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WholeUtf8Prefix(c.text), c.whole) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace qov::platform
