/*
 * Checks reading an answer from standard input and looking up a string flag with a fallback.
 * AskString prints its prompt, then reads a line, and ends the process when it cannot, so it runs
 * in a child that is fed its input. GetStringFlag only reads the command's flags and is called
 * directly.
 */
#include "cmd/utils/prompt.h"

#include <gtest/gtest.h>

#include "testing/child.h"

namespace qov::cmd {
namespace {

using testing::RunInChild;

TEST(AskStringTest, LineModeKeepsTheNewline) {
  auto r = RunInChild(
      [] {
        std::string line = AskString("Name?", false);
        std::cout << "[" << line << "]";
      },
      "hello\nrest\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Name?\n[hello\n]");
}

TEST(AskStringTest, LineLongerThanOneBlockIsReadWhole) {
  std::string line(10000, 'x');
  // The size counts the newline as well: 10000 characters plus one.
  auto r = RunInChild([] { std::cout << AskString("?", false).size(); }, line + "\n");
  EXPECT_EQ(r.out, "?\n10001");
}

// A last line without its newline counts as a failure: "hello" is not returned as a partial
// answer. The prompt is already out by then, so it precedes the error on stdout.
TEST(AskStringTest, EndOfInputFails) {
  struct Case {
    bool hidden;
    std::string input;
    std::string want;
  } cases[] = {
      {false, "hello", "Error reading input: EOF\n"},
      {false, "", "Error reading input: EOF\n"},
      // Hidden input needs a terminal; a file is not one.
      {true, "secret\n", "Error reading input: inappropriate ioctl for device\n"},
  };
  for (const auto& c : cases) {
    auto r = RunInChild([&] { AskString("Prompt", c.hidden); }, c.input);
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.out, "Prompt\n" + c.want) << c.input;
  }
}

TEST(GetStringFlagTest, FallsBackOnMissingOrEmpty) {
  cli::Command parent;
  parent.use = "p";
  parent.PersistentFlags().String("env", "e", "qov", "env");
  cli::Command* child = parent.AddCommand();
  child->use = "c";
  child->Flags().String("empty", "", "", "an empty default");
  child->Flags().String("name", "n", "x", "");

  EXPECT_EQ(GetStringFlag(*child, "empty", "fallback"), "fallback");
  EXPECT_EQ(GetStringFlag(*child, "missing", "fallback"), "fallback");
  EXPECT_EQ(GetStringFlag(*child, "name", "fallback"), "x");
  EXPECT_EQ(GetStringFlag(*child, "env", "fallback"), "qov");
  // Setting the inherited flag through the child replaces its default "qov" with an empty value,
  // which falls back just as an empty default does.
  ASSERT_TRUE(child->LookupFlag("env")->Set("").has_value());
  EXPECT_EQ(GetStringFlag(*child, "env", "fallback"), "fallback");
}

}  // namespace
}  // namespace qov::cmd
