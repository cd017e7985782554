// Reading dotenv files: what each form of line gives, and the line a fault is reported on.
#include "cmd/commands/secenv/dotenv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qov::cmd::secenv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(DotenvTest, ReadsTheFormsFilesUse) {
  struct Case {
    std::string text;
    // Pairs stand in file order and repeated names are kept, so which one wins is left to the
    // caller.
    std::vector<std::pair<std::string, std::string>> want;
  } cases[] = {
      {"A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
      {"export TOKEN=abc", {{"TOKEN", "abc"}}},
      {"  export\tX = spaced  \r\nY=\r\n", {{"X", "spaced"}, {"Y", ""}}},
      {"# comment\n\n   \n  # indented comment\nA=1 # trailing\nB=a#b\nC=#c\n",
       {{"A", "1"}, {"B", "a#b"}, {"C", "#c"}}},
      {"S='it has $HOME and \\n and \"quotes\"'", {{"S", "it has $HOME and \\n and \"quotes\""}}},
      {"D=\"tab\\there\\nnl \\\"q\\\" \\\\ \\$HOME \\x\"",
       {{"D", "tab\there\nnl \"q\" \\ $HOME \\x"}}},
      {"K=\"-----BEGIN\nline2\n-----END\" # pem\nN=after",
       {{"K", "-----BEGIN\nline2\n-----END"}, {"N", "after"}}},
      {"Q='a'   \nR=\"\"", {{"Q", "a"}, {"R", ""}}},
      {"U=it's unquoted", {{"U", "it's unquoted"}}},
      {"exportX=1\nexport=2", {{"exportX", "1"}, {"export", "2"}}},
      {"\xEF\xBB\xBF"
       "BOM=1",
       {{"BOM", "1"}}},
      {"A=1\nA=2", {{"A", "1"}, {"A", "2"}}},
      // Every kind of line end is one line feed, inside quotes too.
      {"K=\"a\r\nb\"\r\nS='c\r\nd'\r\n", {{"K", "a\nb"}, {"S", "c\nd"}}},
      {"A=1\rB=2 # c\rC=\"x\ry\"\rD='\r'", {{"A", "1"}, {"B", "2"}, {"C", "x\ny"}, {"D", "\n"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    auto got = ParseDotenv(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": line " << got.error().line << ": "
                                 << got.error().reason;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const DotenvEntry& e : *got) pairs.emplace_back(e.name, e.value);
    EXPECT_EQ(pairs, c.want) << c.text;
  }
  // Entries know where they began, across multi-line values.
  for (std::string_view end : {"\n", "\r\n", "\r"}) {
    std::string text = "# c\nA='x\ny'\n\nB=1\n";
    // The search goes on behind the inserted line end; otherwise the "\n" within a new "\r\n"
    // would be found again and replaced without end.
    for (size_t at = text.find('\n'); at != std::string::npos;
         at = text.find('\n', at + end.size()))
      text.replace(at, 1, end);
    auto lines = ParseDotenv(text);
    ASSERT_TRUE(lines.has_value()) << text;
    EXPECT_EQ(lines->at(0).line, 2) << text;
    EXPECT_EQ(lines->at(1).line, 5) << text;
  }
}

TEST(DotenvTest, FaultsNameTheirLineAndNeverTheText) {
  // A quote left open is reported on the line where it opened, text after a closing quote on the
  // line where it closed. An escaped quote does not close a value.
  struct Case {
    std::string text;
    int line;
    std::string reason;
  } cases[] = {
      {"A=1\nsecret-token-without-equals\n", 2, "no \"=\""},
      {"A=1\n\nexport ONLY\n", 3, "no \"=\""},
      {"1ABC=secret-token", 1, "is not a variable name"},
      {"A-B=secret-token", 1, "is not a variable name"},
      {"=secret-token", 1, "is not a variable name"},
      {"postgres://u:secret-token@h=x", 1, "is not a variable name"},
      {"A=1\nB='secret-token\nmore\n", 2, "no closing quote"},
      {"A=\"secret-token\\\"", 1, "no closing quote"},
      {"A='x'secret-token", 1, "text after the closing quote"},
      {"A='x\ny' secret-token", 2, "text after the closing quote"},
      {"A=\"x\"#secret-token", 1, "text after the closing quote"},
      {"A=1\rsecret-token-without-equals\r", 2, "no \"=\""},
      {"A=1\r\nB='x\r\ny'secret-token\r\n", 3, "text after the closing quote"},
  };
  for (const Case& c : cases) {
    auto got = ParseDotenv(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().line, c.line) << c.text;
    EXPECT_THAT(got.error().reason, HasSubstr(c.reason)) << c.text;
    // The marker stands in for a value: a reason that quoted the faulty text would carry it to
    // wherever errors are shown.
    EXPECT_THAT(got.error().reason, Not(HasSubstr("secret-token"))) << c.text;
  }
}

}  // namespace
}  // namespace qov::cmd::secenv
