#include "cmd/commands/txt/candidate_scanner.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cmd/commands/txt/replace.h"
#include "cmd/commands/txt/stream.h"
#include "txt/stream_testing.h"

namespace qov::cmd::txt {
namespace {

// Every place at or after `from` where RE2 finds a match (anchored there) must be a start the
// scanner gives, or one it leaves out right after a byte of the leading run.
void ExpectEveryMatchStartFound(const std::string& pattern, const std::string& text) {
  SCOPED_TRACE("expression " + pattern + ", text \"" + text + "\"");
  RE2 re(pattern);
  ASSERT_TRUE(re.ok()) << re.error();
  auto scanner = CandidateScanner::Make(pattern, true);
  ASSERT_NE(scanner, nullptr) << "vectorscan (libvectorscan5) must serve this expression";
  for (std::size_t from = 0; from <= text.size(); ++from) {
    std::vector<std::size_t> starts;
    ASSERT_TRUE(scanner->Starts(text, from, starts));
    for (std::size_t s = from; s <= text.size(); ++s) {
      re2::StringPiece m;
      if (!re.Match(text, s, text.size(), RE2::ANCHOR_START, &m, 1)) continue;
      bool after_run = s > from && scanner->ContinuesRun(text[s - 1]);
      EXPECT_TRUE(after_run || std::binary_search(starts.begin(), starts.end(), s))
          << "RE2 matches at " << s << " (searching from " << from << ")";
    }
  }
}

TEST(CandidateScanner, FindsEveryPlaceWhereRe2Matches) {
  struct Case {
    const char* pattern;
    std::string text;
  } cases[] = {
      // RE2 folds s and k to U+017F and U+212A as well.
      {"(?i)ask", "ASK a\xC5\xBFk as\xE2\x84\xAA \xC5\xBF\xE2\x84\xAA"},
      {"(?i)[j-l]+=", "K= \xE2\x84\xAA="},
      // RE2's \s has no vertical tab, so \S takes it.
      {"\\S+", "a\vb c\td"},
      {"[^\\s]=", "\v= \t="},
      // A dot or a negated class takes a whole character beyond ASCII.
      {"a.b",
       "a\xC3\xA9"
       "b a\xE2\x82\xAC"
       "b a\nb axb"},
      {"a[^x]b",
       "a\xC3\xA9"
       "b axb a\nb"},
      {"(?s)a.b", "a\nb"},
      {"\xC3\xA9+z", "\xC3\xA9\xC3\xA9z \xC3\xA9z"},
      // A leading run: only its first place, or the search's first byte, is given.
      {"[A-Za-z_]+\\(", "foo(bar_baz( x (y("},
      {"[a-z]+?", "abc"},
      {"\\w*=", "ab= =x=="},
      {"[0-9]+", "a1b22c333"},
      {"struct|union|enum", "a struct, union x enumunion"},
      {"[a-z]+_t\\b", "size_t uint32_t x_ty a_t_t"},
      {"\\bword\\b", "word sword words word"},
      {"^#\\s*define", "#define x\n# define y"},
      {";\\n\\}", "x;\n}\n;\n;\n}"},
      {"\\Q.*\\E+", ".** .* x"},
      {"a{2,3}|b{2}", "aaaa bb b"},
      {"x{,2}", "x{,2} x"},
      {"(?P<name>ab)+c", "ababc abc"},
      {"\\x41\\x{62}", "Ab ab"},
  };
  for (const Case& c : cases) ExpectEveryMatchStartFound(c.pattern, c.text);
}

TEST(CandidateScanner, LeavesToRe2WhatItCannotTake) {
  for (const char* pattern :
       {"\\pL+", "[[:alpha:]]+", "a(?i)b", "(?i:a)b", "x*", "a|", "\\b", "\\C", "(?i)\xC3\xA9"}) {
    SCOPED_TRACE(pattern);
    ASSERT_TRUE(RE2(pattern).ok());
    EXPECT_EQ(CandidateScanner::Make(pattern, true), nullptr);
  }
}

// Over several windows, where the replacer uses the scanner, the output is RE2's on the whole
// text, whatever the reads, and so is that of expressions only RE2 serves.
TEST(RegexpReplace, ScannedOrNotGivesRe2sResultOverManyWindows) {
  std::mt19937 rng(11);
  const std::string words[] = {"foo(",        "size_t ",  "struct ", "Error ",
                               "ERROR\n",     "x = y;\n", "0x1F, ",  "\xC3\xA9t\xC3\xA9 ",
                               "a\xC5\xBFk ", "\v",       "union{",  ";\n}\n"};
  std::string input;
  while (input.size() < 5 * kBufferSize) {
    input += words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(rng)];
  }
  for (const char* pattern : {"[A-Za-z_]+\\(", "struct|union|enum", "(?i)error", "(?i)ask",
                              "[a-z]+_t\\b", ";\\n\\}", "\\w+\\s*=\\s*\\w+", "[^\\s]+", "\\S\\s",
                              "[a-z]+?", "[a-z]+?t", "\\pL+", "[[:alpha:]]+\\(", ".\\n"}) {
    SCOPED_TRACE(pattern);
    auto re = std::make_shared<const RE2>(pattern);
    ASSERT_TRUE(re->ok());
    std::string want = testing::ReferenceRegexpReplace(input, *re, "<>");
    for (std::size_t cut : {std::size_t{4096}, std::size_t{1000}, std::size_t{1} << 20}) {
      RegexpTransformer t = Regexp(re, "<>");
      auto reader = Chain(std::make_unique<testing::CutReader>(input, testing::Fixed(cut)), t);
      testing::Drained got = testing::Drain(*reader);
      EXPECT_EQ(got.error, "");
      EXPECT_TRUE(got.out == want) << "reads of " << cut;
    }
  }
}

}  // namespace
}  // namespace qov::cmd::txt
