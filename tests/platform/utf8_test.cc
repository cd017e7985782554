#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qov::platform {
namespace {

TEST(FindInvalidUtf8Test, ReportsTheFirstBadSequence) {
  struct Case {
    std::string text;
    std::optional<std::size_t> offset;
  } cases[] = {
      {"", std::nullopt},
      {"plain ascii\n", std::nullopt},
      {"\xC2\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},  // U+00A0, U+20AC, U+1F600
      {"\xED\x9F\xBF\xEE\x80\x80", std::nullopt},                // U+D7FF and U+E000 around the gap
      {"\xF4\x8F\xBF\xBF", std::nullopt},                        // U+10FFFF
      {"%\xFA\n", 1},                                            // the file that hung the parser
      {"ab\x80", 2},                                             // stray continuation byte
      {"\xC0\xAF", 0},                                           // overlong "/"
      {"x\xE0\x80\xAF", 1},                                      // overlong, three bytes
      {"\xF0\x80\x80\xAF", 0},                                   // overlong, four bytes
      {"ok\xED\xA0\x80", 2},                                     // lone high surrogate U+D800
      {"\xED\xBF\xBF", 0},                                       // low surrogate U+DFFF
      {"\xF4\x90\x80\x80", 0},                                   // U+110000
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\xE2\x82", 0},   // truncated at the end
      {"\xE2(\xAC", 0},  // truncated by a new character
      {"\xF0\x9F\x98", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindInvalidUtf8(c.text), c.offset) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace qov::platform
