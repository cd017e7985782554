/*
 * Checks the calls that end a run and the two that only report. Each is run in a child between two
 * prints, so the captured streams show whether the process went on after the call, and the status
 * shows how it ended.
 */
#include "cmd/utils/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "testing/child.h"

namespace qov::cmd {
namespace {

using testing::kLogPrefix;
using ::testing::MatchesRegex;
using testing::RunInChild;

// Each way a run ends: what it leaves on each stream and the status. Output printed before
// comes first on its stream, and nothing after the call runs.
TEST(ReportTest, EachWayEndsWithItsStreamAndStatus) {
  platform::ProcessStatus exited;
  exited.exit_code = 7;
  platform::ProcessStatus killed;
  // A signalled status has no exit code to pass on, so the row using it expects 255 and the
  // signal's name, where the exited one passes its 7 through.
  killed.kind = platform::ProcessStatus::Kind::kSignaled;
  killed.signal = 9;
  struct Case {
    std::string name;
    std::function<void()> end;
    std::string out;
    std::string err_regex;
    int status;
  };
  const Case cases[] = {
      {"Fatal", [] { Fatal("it broke"); }, "before\n", std::string(kLogPrefix) + "it broke\n", 1},
      {"FailOnStdout", [] { FailOnStdout("Error: no host\n"); }, "before\nError: no host\n", "", 1},
      {"FailOnStderr", [] { FailOnStderr("Error showing the list: x\n"); }, "before\n",
       "Error showing the list: x\n", 1},
      {"StopOnStdout", [] { StopOnStdout("Exiting...\n"); }, "before\nExiting...\n", "", 0},
      {"FailCommandLine", [&] { FailCommandLine(exited); },
       "before\nError running bash: exit status 7\n", "", 7},
      {"FailCommandLine killed", [&] { FailCommandLine(killed); },
       "before\nError running bash: signal: killed\n", "", 255},
      {"ExitWith", [] { ExitWith(42); }, "before\n", "", 42},
  };
  for (const Case& c : cases) {
    testing::ChildResult r = RunInChild([&] {
      // This text must survive the exit that follows, while "after" would show up in the output if
      // the call returned.
      std::cout << "before\n";
      c.end();
      std::cout << "after\n";
    });
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    // The pattern has to match all of stderr, so an empty one demands that nothing was written
    // there.
    EXPECT_THAT(r.err, MatchesRegex(c.err_regex)) << c.name;
  }
}

TEST(ReportTest, WarningsAndNotesLetTheRunGoOn) {
  testing::ChildResult r = RunInChild([] {
    Warn("Warning: careful");
    Note("Skipping alias x");
    std::cout << "after\n";
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "after\n");
  // Warn puts the log prefix before its text and Note does not. Both add the newline themselves,
  // unlike FailOnStdout and StopOnStdout, whose callers above pass it in the text.
  EXPECT_THAT(r.err,
              MatchesRegex(std::string(kLogPrefix) + "Warning: careful\nSkipping alias x\n"));
}

}  // namespace
}  // namespace qov::cmd
