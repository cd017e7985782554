// The built binary: dispatch, help, errors, configuration loading, completion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/sandbox.h"

namespace qov {
namespace {

using ::testing::HasSubstr;
using testing::Sandbox;
using ::testing::StartsWith;

TEST(RootTest, NoArgumentsShowsGreenBannerThenUsage) {
  Sandbox sb;
  auto r = sb.Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith("\033[32m\033[0m\n"));
  EXPECT_THAT(r.out, HasSubstr("\033[32m   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           "
                               "vvvvvvv\033[0m\n"));
  // The font's blank baseline row is dropped: the last row has ink.
  EXPECT_THAT(r.out, HasSubstr("\033[32m           qqqqqqqqq\033[0m\n\nUsage:\n"
                               "  qov [command]\n\nAliases:\n  qov, zav, zv, zw\n"));
}

// NO_COLOR (https://no-color.org) takes the colour off the banner and changes nothing else.
TEST(RootTest, NoColorGivesThePlainBanner) {
  auto run = [](const char* no_color) {
    Sandbox sb;
    if (no_color != nullptr) sb.SetEnv("NO_COLOR", no_color);
    return sb.Run({});
  };
  auto coloured = run(nullptr);
  ASSERT_EQ(coloured.status, 0);
  std::string stripped = coloured.out;
  for (const std::string code : {"\033[32m", "\033[0m"}) {
    for (size_t at; (at = stripped.find(code)) != std::string::npos;)
      stripped.erase(at, code.size());
  }
  struct Case {
    const char* value;
    std::string out;
  } cases[] = {{"1", stripped}, {"yes please", stripped}, {"", coloured.out}};
  for (const auto& c : cases) {
    auto r = run(c.value);
    EXPECT_EQ(r.status, 0) << c.value;
    EXPECT_EQ(r.out, c.out) << c.value;
    EXPECT_EQ(r.err, "") << c.value;
  }
  auto plain = run("1");
  EXPECT_EQ(plain.out.find('\033'), std::string::npos);
  EXPECT_THAT(plain.out,
              HasSubstr("\n   qqqqqqqqq   qqqqq   ooooooooooo   vvvvvvv           vvvvvvv\n"));
}

TEST(RootTest, GroupsAreListedSortedWithHelpAndCompletion) {
  Sandbox sb;
  auto r = sb.Run({"--help"});
  EXPECT_EQ(r.status, 0);
  auto start = r.out.find("Available Commands:\n");
  ASSERT_NE(start, std::string::npos);
  std::string list = r.out.substr(start, r.out.find("\n\n", start) - start);
  std::vector<std::string> names;
  for (size_t at = list.find("\n  "); at != std::string::npos; at = list.find("\n  ", at + 1)) {
    names.push_back(list.substr(at + 3, list.find(' ', at + 3) - at - 3));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* name : {"alias", "completion", "config", "crypto", "help", "install", "kubectl",
                           "packages", "secenv", "test", "txt", "uploads"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(names.size(), 12u);
}

TEST(RootTest, Dispatch) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out_part;
    std::string err;
  } cases[] = {
      {{"cfg", "get"}, 0, "Settings:\r\n\r\n", ""},
      {{"k"}, 0, "kubectl\n\nUsage:\n  qov kubectl [command]\n", ""},
      {{"config", "nosuch"}, 0, "Manage configuration, aliases and settings for qov\n\nUsage:", ""},
      {{"help", "config"}, 0, "Usage:\n  qov config [command]\n", ""},
      {{"config", "-h"}, 0, "Usage:\n  qov config [command]\n", ""},
      {{"help", "nosuch"}, 0, "Unknown help topic [`nosuch`]\nUsage:", ""},
      {{"nosuch"},
       1,
       "",
       "Error: unknown command \"nosuch\" for \"qov\"\nRun 'qov --help' for usage.\n"},
      {{"confg"},
       1,
       "",
       "Error: unknown command \"confg\" for \"qov\"\n\nDid you mean this?\n\tconfig\n\n"
       "Run 'qov --help' for usage.\n"},
  };
  for (const auto& c : cases) {
    Sandbox sb;
    auto r = sb.Run(c.words);
    std::string words = ::testing::PrintToString(c.words);
    EXPECT_EQ(r.status, c.status) << words;
    EXPECT_THAT(r.out, HasSubstr(c.out_part)) << words;
    EXPECT_EQ(r.err, c.err) << words;
  }
}

TEST(RootTest, ArgumentCountErrorGoesToStderrWithUsage) {
  Sandbox sb;
  auto r = sb.Run({"config", "set", "a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, StartsWith("Error: accepts 3 arg(s), received 2\nUsage:\n"
                                "  qov config set [group] [key] [value] [flags]\n"));
}

TEST(RootTest, UnreadableSettingsAreLoggedFirstAndNeverOverwritten) {
  Sandbox sb;
  std::string broken = "uploads: [\n";
  testing::WriteFile(sb.home() + "/.qov/settings.yaml", broken, 0600);

  auto r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, ::testing::MatchesRegex(std::string(testing::kLogPrefix) +
                                             "Failed to load config: .*settings.yaml: line 2, "
                                             "column 1: .*\n"));
  EXPECT_THAT(r.out, StartsWith("Settings:\r\n\r\n"));

  for (std::vector<std::string> words :
       {std::vector<std::string>{"config", "set", "uploads", "pastebinUrl", "x"},
        {"alias", "set", "gs", "git", "status"}}) {
    r = sb.Run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("not saving, to keep the configuration files that could not be "
                                 "loaded"));
    EXPECT_EQ(testing::ReadFileOrEmpty(sb.home() + "/.qov/settings.yaml"), broken);
  }
}

TEST(RootTest, HomeUnsetIsFatal) {
  Sandbox sb;
  sb.UnsetEnv("HOME");
  auto r = sb.Run({"config", "get"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr(" Failed to get home directory: $HOME is not defined\n"));
}

TEST(RootTest, BashCompletionCompletesGroupNames) {
  Sandbox sb;
  auto script = sb.Run({"completion", "bash"});
  ASSERT_EQ(script.status, 0);
  testing::WriteFile(sb.Path("qov.bash"), script.out);
  // Complete through bash's own machinery: the function registered with `complete`.
  std::string probe =
      "source ./qov.bash\n"
      "complete_words() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ));\n"
      "  fn=$(complete -p qov | sed -E 's/.*-F ([^ ]+) .*/\\1/'); COMPREPLY=(); $fn;\n"
      "  printf '%s,' \"${COMPREPLY[@]}\"; echo; }\n"
      "complete_words qov pa\n"
      "complete_words qov config g\n"
      "complete_words qov config get up\n";
  auto r = sb.RunProgram(
      {"bash", "-c",
       "PATH=" + std::string(QOV_BINARY).substr(0, std::string(QOV_BINARY).rfind('/')) +
           ":$PATH\n" + probe});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "packages,\nget,\nuploads,\n");
}

}  // namespace
}  // namespace qov
