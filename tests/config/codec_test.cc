#include "config/codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace qov::config {
namespace {

namespace yaml = platform::yaml;

// What the reader that spares the parser makes of a text: nullopt when it leaves the text to
// the parser.
std::optional<Settings> SimpleSettings(std::string_view text) {
  auto pairs = yaml::ReadSimpleDocument(text);
  Settings settings;
  if (!pairs || !DecodeSimpleSettings(*pairs, settings)) return std::nullopt;
  return settings;
}
std::optional<AliasMap> SimpleAliases(std::string_view text) {
  auto pairs = yaml::ReadSimpleDocument(text);
  AliasMap aliases;
  if (!pairs || !DecodeSimpleAliases(*pairs, aliases)) return std::nullopt;
  return aliases;
}

// Whatever the simple reader accepts, the parser reads as the same values.
void ExpectSameAsParser(const std::string& text) {
  auto same = [&](const auto& simple, const auto& parsed) {
    if (!simple) return;
    ASSERT_TRUE(parsed.has_value()) << "the parser refuses what the simple reader took:\n"
                                    << text << "\n"
                                    << parsed.error();
    EXPECT_EQ(*simple, *parsed) << text;
  };
  same(SimpleSettings(text), ParseSettings(text, "settings"));
  same(SimpleAliases(text), ParseAliases(text, "aliases"));
}

TEST(SimpleReaderTest, TakesWhatTheProgramWrites) {
  Settings settings;
  settings.Packages.DefaultPackageManager = "apt";
  settings.Uploads.PastebinUrl = "https://paste.example.org/api?x=1&y=it's";
  settings.Uploads.TransfershUsername = "me@example.org";
  settings.Secenv.LocalInit = true;
  settings.Secenv.SecurePath = "/home/me/.qov secure";
  for (const Settings& s : {Settings{}, settings}) {
    auto text = EncodeSettings(s);
    ASSERT_TRUE(text.has_value()) << text.error();
    auto simple = SimpleSettings(*text);
    ASSERT_TRUE(simple.has_value()) << *text;
    EXPECT_EQ(*simple, s);
  }
  for (const AliasMap& a :
       {AliasMap{},
        AliasMap{{"ll", "ls -l"}, {"k", "kubectl"}, {"gs", "git status --short"}, {"e", ""}}}) {
    auto text = EncodeAliases(a);
    ASSERT_TRUE(text.has_value()) << text.error();
    auto simple = SimpleAliases(*text);
    ASSERT_TRUE(simple.has_value()) << *text;
    EXPECT_EQ(*simple, a);
  }
}

TEST(SimpleReaderTest, LeavesEverythingElseToTheParser) {
  // Forms the parser reads otherwise than line by line, or refuses.
  const char* not_simple[] = {
      "packages:\n    defaultPackageManager: apt # the manager\n",  // a comment
      "# settings\npackages:\n    defaultPackageManager: apt\n",
      "packages:\n    defaultPackageManager: \"a\\tb\"\n",  // an escape
      "packages:\n    defaultPackageManager: 'apt'\n",
      "packages:\n    defaultPackageManager: apt\n      get\n",   // a value over two lines
      "packages:\n    defaultPackageManager: apt\n  other: x\n",  // another indentation
      "packages:\n    defaultPackageManager:\n        nested: x\n",
      "packages:\n\n    defaultPackageManager: apt\n",
      "packages:\r\n    defaultPackageManager: apt\r\n",
      "packages:\n\tdefaultPackageManager: apt\n",
      "---\npackages:\n    defaultPackageManager: apt\n",
      "packages:\n    defaultPackageManager: &a apt\n",
      "packages:\n    defaultPackageManager: [apt]\n",
      "packages:\n    defaultPackageManager: -apt\n",
      "packages:\n    defaultPackageManager: caf\xc3\xa9\n",
      "ll: ls -l: now\n",
      "<<: {ll: ls}\n",
      "{ll: ls}\n",
  };
  for (const char* text : not_simple) {
    EXPECT_FALSE(yaml::ReadSimpleDocument(text).has_value()) << text;
  }
  // Simple in form, but an error for one of the files, which the parser has to word.
  EXPECT_FALSE(SimpleSettings("packages: apt\n").has_value());
  EXPECT_FALSE(SimpleSettings("secenv:\n    localInit: maybe\n").has_value());
  EXPECT_FALSE(SimpleAliases("ll:\n    nested: x\n").has_value());
  // And what the other file makes of them, the parser makes too.
  for (const char* text :
       {"packages: apt\n", "secenv:\n    localInit: maybe\n", "ll:\n    nested: x\n"}) {
    ExpectSameAsParser(text);
  }
}

TEST(SimpleReaderTest, AgreesWithTheParserOnGeneratedFiles) {
  // Lines made of keys and values that YAML reads in many ways; whatever the simple reader
  // takes, the parser must read the same.
  const std::vector<std::string> keys = {
      "packages",    "uploads",   "secenv",     "defaultPackageManager",
      "pastebinUrl", "localInit", "securePath", "ll",
      "k",           "a.b",       "x-y",        "null",
      "~",           "true",      "1",          "-k",
      "<<",          "...",       "a b",        "\"q\"",
      "#c",          "k#",        "?k",         "%k"};
  const std::vector<std::string> values = {"",           "apt",  "\"\"",  "\"a b\"",
                                           "\"a\\\"b\"", "'s'",  "~",     "null",
                                           "Null",       "true", "False", "yes",
                                           "off",        "y",    "1",     "-1",
                                           "-",          "- x",  ".5",    "a: b",
                                           "a:b",        "a:",   "a # c", "a#c",
                                           "it's",       "a\"b", "C:\\d", "[a]",
                                           "{a: b}",     "a,b",  "&a x",  "*a",
                                           "!t x",       "|",    ">",     "@x",
                                           "`x",         "%x",   "a  b",  " a",
                                           "a ",         "x\ty", "<<",    "http://h/p?q=1&r=2#f",
                                           "=",          "a]"};
  const std::vector<std::string> indents = {"", "  ", "    ", "     "};
  std::mt19937 random(20261215);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  int taken = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    int lines = std::uniform_int_distribution<int>(0, 7)(random);
    for (int i = 0; i < lines; ++i) {
      std::string indent = i == 0 ? "" : pick(indents);
      std::string value = pick(values);
      text += indent + pick(keys) + ":" + (value.empty() ? "" : " " + value) + "\n";
    }
    if (round % 7 == 0 && !text.empty()) text.pop_back();  // no final newline
    ExpectSameAsParser(text);
    if (SimpleSettings(text) || SimpleAliases(text)) ++taken;
    if (::testing::Test::HasFailure()) return;
  }
  // The generator must reach the reader's accepting paths, or the test shows nothing.
  EXPECT_GT(taken, 300);
}

}  // namespace
}  // namespace qov::config
