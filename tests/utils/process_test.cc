/*
 * Checks how a command template and its arguments become one bash line, and what running that line
 * leaves behind. FormatCommandLine fills the slots in order and appends the arguments left over,
 * and the run and alias tests build on those rules. RunBash ends the process when the line fails,
 * so its calls go through RunInChild, which hands back the exit status and both output streams.
 * RunBashReturn reports a failure in its result instead, so tests call it directly.
 */
#include "cmd/utils/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/child.h"

namespace qov::cmd {
namespace {

using ::testing::HasSubstr;
using testing::kLogPrefix;
using ::testing::MatchesRegex;
using testing::RunInChild;
using testing::TempDir;

// Arguments fill the slots from left to right, and surplus ones go at the end, each after a space:
// "a %s b" with 1, 2, 3 puts 1 in the slot and then appends 2 and 3. Only "%s" takes an argument,
// so "%d" and a trailing "%" stay as they are.
TEST(FormatCommandLineTest, Cases) {
  struct Case {
    std::string tmpl;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"echo", {"a", "b"}, "echo a b"},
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
    auto line = FormatCommandLine(c.tmpl, c.args);
    ASSERT_TRUE(line.has_value()) << "template: " << c.tmpl << ": " << line.error();
    EXPECT_EQ(*line, c.want) << "template: " << c.tmpl;
  }
}

// The message quotes the template unfilled and counts slots and arguments separately, so "1 slot"
// and "0 arguments" can stand in one sentence.
TEST(FormatCommandLineTest, SlotWithoutArgumentIsAnError) {
  struct Case {
    std::string tmpl;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"echo %s", {}, "the command line \"echo %s\" has 1 slot but only 0 arguments to fill them"},
      {"echo %s and %s",
       {"x"},
       "the command line \"echo %s and %s\" has 2 slots but only 1 argument to fill them"},
  };
  for (const auto& c : cases) {
    auto line = FormatCommandLine(c.tmpl, c.args);
    ASSERT_FALSE(line.has_value()) << "template: " << c.tmpl << " gave " << *line;
    EXPECT_EQ(line.error(), c.want);
  }
}

TEST(RunBashTest, SlotWithoutArgumentRunsNothing) {
  TempDir dir;
  // The command would create this file, so its absence shows that bash never ran the line, not
  // merely that an error was printed.
  std::string marker = dir / "ran";
  auto r = RunInChild([&] { RunBash("touch " + marker + " %s"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The quoted line holds the temporary path, which the pattern skips with ".*". MatchesRegex must
  // match the whole of stderr, so extra output would fail here too.
  EXPECT_THAT(r.err, MatchesRegex(std::string(kLogPrefix) +
                                  "Error building command line: the command line \".*\" has 1 "
                                  "slot but only 0 arguments to fill them\n"));
  EXPECT_FALSE(std::filesystem::exists(marker));

  auto returned = RunBashReturn("touch " + marker + " %s");
  ASSERT_FALSE(returned.status.has_value());
  EXPECT_THAT(returned.status.error(), HasSubstr("has 1 slot but only 0 arguments"));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunBashTest, DryRunPrintsTheLineAndVerboseShowsItBeforeItRuns) {
  TempDir dir;
  std::string marker = dir / "ran";
  struct Case {
    RunMode mode;
    std::string out, err;
    bool runs;
  } cases[] = {
      {{}, "done\n", "", true},
      {{.dry_run = true}, "touch " + marker + " && echo done '100%'\n", "", false},
      // Nothing runs under a dry run, so there is nothing to show on stderr.
      {{.dry_run = true, .verbose = true}, "touch " + marker + " && echo done '100%'\n", "", false},
      {{.verbose = true}, "done\n", "+ touch " + marker + " && echo done '100%'\n", true},
  };
  for (const Case& c : cases) {
    // The rows share one marker path. Without this, the file made by the first row would still
    // exist in the dry-run rows and look as if they had run.
    std::filesystem::remove(marker);
    auto r = RunInChild([&] { RunBash("touch %s && echo done %s", {marker, "'100%'"}, c.mode); });
    SCOPED_TRACE(::testing::Message()
                 << "dry_run=" << c.mode.dry_run << " verbose=" << c.mode.verbose);
    EXPECT_EQ(r.status, 0);
    // A dry run prints the quotes around 100% as part of the line, while a real run lets bash
    // strip them.
    EXPECT_EQ(r.out, c.mode.dry_run ? c.out : "done 100%\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(std::filesystem::exists(marker), c.runs);
  }
}

TEST(SudoIfNotRootTest, WrapsTheCommandInBothBranches) {
  EXPECT_EQ(SudoIfNotRoot("apt update"),
            "if [[ $EUID -ne 0 ]]; then sudo apt update; else apt update; fi");
}

TEST(RunBashTest, SurplusArgumentsAndPercentReachBash) {
  // The formatted line is printf '%s|' a b c. Arguments are not quoted here, so bash splits "b c"
  // in two, and printf repeats its format for each of the three words.
  auto r = RunInChild([] { RunBash("printf '%%s|' %s", {"a", "b c"}); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a|b|c|");
}

TEST(RunBashTest, FailingChildStatusIsPassedThrough) {
  // If RunBash returned after the failure, "not reached" would follow the error text on stdout and
  // break the comparison below.
  auto r = RunInChild([] {
    RunBash("true; exit 3");
    std::cout << "not reached";
  });
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "Error running bash: exit status 3\n");
}

TEST(RunBashTest, KilledChildEndsWith255) {
  // $$ expands to the pid of the bash that runs the line, so the shell kills itself and leaves no
  // exit code to pass on.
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
    // Set inside the callback so that the PATH of the test process, which later tests need to find
    // bash, stays intact.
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

  // Output written before the failure is kept, with the two streams apart, and the status error
  // carries only the exit status, not the stderr text.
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

  // The list gives, for each slot in turn, the index of the argument that fills it, so 0, 1, 0, 1
  // uses N and R twice.
  auto argpos = AliasCommandArgpos({0, 1, 0, 1}, "echo %s/%s %s/%s");
  r = RunInChild([&] { argpos(cmd, {"N", "R"}); });
  EXPECT_EQ(r.out, "N/R N/R\n");
}

// Each word reaches the program as one argument, byte for byte, whatever the shell would make
// of it unquoted.
TEST(AliasCommandTest, WordsArriveAsTyped) {
  // Spaces, quotes, a command separator, expansions, format text, a glob, an empty word and a
  // backslash: each would be changed, split or dropped if it reached bash bare.
  const std::vector<std::string> words = {
      "my ctx", "it's", "A; echo X", "$HOME", "%s %% 100%", "*", "a\"b", "`id`", "", "\\n",
  };
  cli::Command cmd;
  std::string want;
  for (const std::string& w : words) want += "[" + w + "]";

  // Formatting turns "%%s" into "%s", which printf then repeats for each appended word. The
  // brackets show where every argument starts and ends, so the empty word still appears as "[]".
  auto plain = AliasCommand("printf '[%%s]'");
  auto r = RunInChild([&] { plain(cmd, words); });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, want);

  auto argpos = AliasCommandArgpos({1, 0, 1}, "printf '[%%s]' %s %s %s");
  // Takes neighbouring words as pairs, so ten words give nine runs and all but the first and last
  // are tried in both positions.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    r = RunInChild([&] { argpos(cmd, {words[i], words[i + 1]}); });
    EXPECT_EQ(r.out, "[" + words[i + 1] + "][" + words[i] + "][" + words[i + 1] + "]")
        << words[i] << " / " << words[i + 1];
  }
}

}  // namespace
}  // namespace qov::cmd
