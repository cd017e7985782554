#include "config/codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fenk/cfgtools/cfgtools.h"
#include "testing/sandbox.h"

namespace qov::config {
namespace {

namespace yaml = platform::yaml;

// What the one decoder makes of the line reader's pairs of a text: nullopt when the line reader
// leaves the text to the parser, or the decoder refuses its pairs.
template <typename Record, typename Decode>
std::optional<Record> FromLineReader(std::string_view text, Decode decode) {
  auto doc = yaml::ReadSimpleDocument(text);
  Record record;
  if (!doc || !decode(*doc, record)) return std::nullopt;
  return record;
}
std::optional<Settings> SimpleSettings(std::string_view text) {
  return FromLineReader<Settings>(text, DecodeSettings);
}
std::optional<AliasMap> SimpleAliases(std::string_view text) {
  return FromLineReader<AliasMap>(text, DecodeAliases);
}

// Whatever the line reader accepts, the parser reads as the same pairs, and the decoder takes
// or refuses them alike, with the same values.
void ExpectSameAsParser(const std::string& text) {
  auto simple = yaml::ReadSimpleDocument(text);
  if (!simple) return;
  auto doc = yaml::Parse(text, "settings", yaml::DuplicateKeys::kLastWins);
  ASSERT_TRUE(doc.has_value()) << "the parser refuses what the line reader took:\n"
                               << text << "\n"
                               << doc.error();
  yaml::FlatDocument parsed = yaml::Flatten(doc->root());
  EXPECT_TRUE(yaml::SamePairs(*simple, parsed)) << text;
  auto same = [&]<typename Record>(Record simple_record, Record parsed_record, auto decode) {
    auto simple_result = decode(*simple, simple_record);
    auto parsed_result = decode(parsed, parsed_record);
    ASSERT_EQ(simple_result.has_value(), parsed_result.has_value()) << text;
    if (simple_result) {
      EXPECT_EQ(simple_record, parsed_record) << text;
    }
  };
  same(Settings{}, Settings{}, DecodeSettings);
  same(AliasMap{}, AliasMap{}, DecodeAliases);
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
  // And both paths agree on them, for either file.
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

// A file is loaded by the line reader when it is in the simple form, by the parser otherwise, and
// by the parser again when the decoder refuses the line reader's pairs: either way the record is
// the parser path's, and an error names the place.
TEST(LoadYamlConfigTest, EveryPathLoadsWhatTheParserDoes) {
  struct Case {
    std::string text;
    bool simple;                                // whether the line reader takes it
    std::string settings_error, aliases_error;  // after "<path>: "; empty when it loads
  } cases[] = {
      {"packages:\n    defaultPackageManager: apt\nsecenv:\n    localInit: true\n", true, "",
       "at /packages: cannot read mapping as text"},
      {"ll: ls -l\nk: \"\"\nll: ls -la\n", true, "", ""},
      {"", true, "", ""},
      {"packages: apt\n", true,
       "line 1, column 11: settings group packages must be a mapping, found scalar", ""},
      {"secenv:\n  localInit: maybe\n", true,
       "line 2, column 14: cannot read \"maybe\" as a boolean",
       "at /secenv: cannot read mapping as text"},
      {"packages: {defaultPackageManager: dnf}\nll: 'ls'\n", false, "",
       "at /packages: cannot read mapping as text"},
      {"- a\n", false, "at /: the settings must be a mapping, found sequence",
       "at /: the aliases must be a mapping of names to command lines, found sequence"},
  };
  testing::TempDir dir;
  const std::string path = dir / "file.yaml";
  for (const Case& c : cases) {
    testing::WriteFile(path, c.text);
    EXPECT_EQ(yaml::ReadSimpleDocument(c.text).has_value(), c.simple) << c.text;
    auto parsed = yaml::Parse(c.text, path, yaml::DuplicateKeys::kLastWins);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    yaml::FlatDocument flat = yaml::Flatten(parsed->root());

    auto check = [&]<typename Record>(Record loaded, Record by_parser, auto decode,
                                      const std::string& error) {
      auto load = fenk::cfgtools::LoadYamlConfig(
          path, [&](const yaml::FlatDocument& doc) { return decode(doc, loaded); });
      auto parse = decode(flat, by_parser);
      if (error.empty()) {
        EXPECT_TRUE(load.has_value()) << c.text << load.error();
        EXPECT_TRUE(parse.has_value()) << c.text << parse.error();
        EXPECT_EQ(loaded, by_parser) << c.text;
      } else {
        EXPECT_EQ(load.has_value() ? "" : load.error(), path + ": " + error) << c.text;
        EXPECT_EQ(parse.has_value() ? "" : parse.error(), error) << c.text;
      }
    };
    check(Settings{}, Settings{}, DecodeSettings, c.settings_error);
    check(AliasMap{}, AliasMap{}, DecodeAliases, c.aliases_error);
  }
}

}  // namespace
}  // namespace qov::config
