#include "cmd/utils/process.h"

#include <gtest/gtest.h>

#include "testing/child.h"

namespace qov::cmd {
namespace {

using testing::RunInChild;

TEST(FormatCommandLineTest, Cases) {
  struct Case {
    std::string tmpl;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"echo", {"a", "b"}, "echo a b"},
      {"echo %s", {}, "echo %!s(MISSING)"},
      {"echo %s and %s", {"x"}, "echo x and %!s(MISSING)"},
      {"printf '%%d' %s", {"5"}, "printf '%d' 5"},
      {"kubectl %s -n %s %s", {"N", "R", "N", "R"}, "kubectl N -n R N R"},
      {"a %s b", {"1", "2", "3"}, "a 1 b 2 3"},
      // "%%s" is a literal percent followed by "s", not a slot.
      {"echo %%s", {"a"}, "echo %s a"},
      {"100%", {}, "100%"},
      {"%d stays", {"x"}, "%d stays x"},
      // Arguments are inserted as typed, never re-read as format text.
      {"echo %s", {"%s %%"}, "echo %s %%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCommandLine(c.tmpl, c.args), c.want) << "template: " << c.tmpl;
  }
}

TEST(SudoIfNotRootTest, WrapsTheCommandInBothBranches) {
  EXPECT_EQ(SudoIfNotRoot("apt update"),
            "if [[ $EUID -ne 0 ]]; then sudo apt update; else apt update; fi");
}

TEST(RunBashTest, SurplusArgumentsAndPercentReachBash) {
  auto r = RunInChild([] { RunBash("printf '%%s|' %s", {"a", "b c"}); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a|b|c|");
}

TEST(RunBashTest, FailingChildStatusIsPassedThrough) {
  auto r = RunInChild([] {
    RunBash("true; exit 3");
    std::cout << "not reached";
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "Error running bash: exit status 3\n");
}

TEST(RunBashTest, KilledChildEndsWith255) {
  auto r = RunInChild([] { RunBash("kill -KILL $$"); });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Error running bash: signal: killed\n");
}

TEST(RunBashTest, ChildSeesEndOfInputAtOnce) {
  // Our own stdin has data; the child must not get it.
  auto r = RunInChild([] { RunBash("if read -r line; then echo got:$line; else echo eof; fi"); },
                      "yes\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "eof\n");
}

TEST(RunBashTest, MissingBashIsAStartFailure) {
  auto r = RunInChild([] {
    setenv("PATH", "/nonexistent", 1);
    RunBash("true");
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Error running bash: exec: \"bash\": executable file not found in $PATH\n");
}

TEST(RunBashReturnTest, CapturesOutputAndReturnsErrors) {
  auto ok = RunBashReturn("echo out; echo err >&2");
  EXPECT_EQ(ok.out, "out\n");
  EXPECT_TRUE(ok.status.has_value());

  auto failed = RunBashReturn("echo partial; echo why >&2; exit 4");
  EXPECT_EQ(failed.out, "partial\n");
  EXPECT_EQ(failed.err, "why\n");
  ASSERT_FALSE(failed.status.has_value());
  EXPECT_EQ(failed.status.error(), "exit status 4");
}

TEST(AliasCommandTest, HandlersPassArguments) {
  cli::Command cmd;
  auto plain = AliasCommand("echo");
  auto r = RunInChild([&] { plain(cmd, {"x", "y"}); });
  EXPECT_EQ(r.out, "x y\n");

  auto argpos = AliasCommandArgpos({0, 1, 0, 1}, "echo %s/%s %s/%s");
  r = RunInChild([&] { argpos(cmd, {"N", "R"}); });
  EXPECT_EQ(r.out, "N/R N/R\n");
}

}  // namespace
}  // namespace qov::cmd
