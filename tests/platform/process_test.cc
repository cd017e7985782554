#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/child.h"
#include "testing/sandbox.h"

namespace qov::platform {
namespace {

using testing::RunInChild;
using testing::TempDir;
using testing::WriteFile;

ProcessOptions Bash(const std::string& script) {
  ProcessOptions options;
  options.argv = {"bash", "-c", script};
  return options;
}

TEST(RunProcessTest, EndingsAreDescribedAndPassedOn) {
  TempDir dir;
  // Executable, but in no format the kernel runs.
  WriteFile(dir / "garbage", std::string("\x01\x02\x03\x04", 4), 0755);
  struct Case {
    std::vector<std::string> argv;
    ProcessStatus::Kind kind;
    std::string describe;
    int pass_through;
  } cases[] = {
      {{"bash", "-c", "true"}, ProcessStatus::Kind::kExited, "exit status 0", 0},
      {{"bash", "-c", "exit 3"}, ProcessStatus::Kind::kExited, "exit status 3", 3},
      {{"bash", "-c", "kill -KILL $$"}, ProcessStatus::Kind::kSignaled, "signal: killed", 255},
      {{"bash", "-c", "kill -TERM $$"}, ProcessStatus::Kind::kSignaled, "signal: terminated", 255},
      {{}, ProcessStatus::Kind::kStartFailed, "exec: no command", 255},
      {{"qov-no-such-program"},
       ProcessStatus::Kind::kStartFailed,
       "exec: \"qov-no-such-program\": executable file not found in $PATH",
       255},
      {{dir / "missing"},
       ProcessStatus::Kind::kStartFailed,
       "exec: \"" + (dir / "missing") + "\": executable file not found in $PATH",
       255},
      {{dir / "garbage"},
       ProcessStatus::Kind::kStartFailed,
       "fork/exec " + (dir / "garbage") + ": exec format error",
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.describe);
    ProcessOptions options;
    options.argv = c.argv;
    ProcessStatus status = RunProcess(options).status;
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.Describe(), c.describe);
    EXPECT_EQ(status.PassThroughStatus(), c.pass_through);
    EXPECT_EQ(status.ok(), c.describe == "exit status 0");
  }
}

// Both streams fill their pipes while the child still waits to write its input back: only a
// parent that feeds and drains at once sees the end.
TEST(RunProcessTest, FeedsAndCapturesMoreThanAPipeHolds) {
  std::string input;
  for (int i = 0; input.size() < (3u << 20); ++i) input += std::to_string(i) + "\n";
  ProcessOptions options =
      Bash("head -c 1000000 /dev/zero | tr '\\0' e >&2; cat; head -c 1000000 /dev/zero >&2");
  options.stdin_data = input;
  options.capture_stdout = true;
  options.capture_stderr = true;
  ProcessResult result = RunProcess(options);
  EXPECT_TRUE(result.status.ok()) << result.status.Describe();
  EXPECT_TRUE(result.out == input) << result.out.size() << " of " << input.size() << " bytes";
  ASSERT_EQ(result.err.size(), 2000000u);
  EXPECT_EQ(result.err.find_first_not_of('e'), 1000000u);
  EXPECT_EQ(result.err.find_first_not_of('\0', 1000000), std::string::npos);
}

TEST(RunProcessTest, InputEndsWhereItShould) {
  struct Case {
    std::optional<std::string> stdin_data;
    std::string out;
  } cases[] = {
      {std::nullopt, "eof"},  // the null device, not our own input
      {"", "eof"},
      {"one line\n", "got:one line"},
  };
  for (const Case& c : cases) {
    ProcessOptions options = Bash("if read -r line; then echo -n got:$line; else echo -n eof; fi");
    options.stdin_data = c.stdin_data;
    options.capture_stdout = true;
    auto r = RunInChild([&] { std::cout << RunProcess(options).out; }, "ours\n");
    EXPECT_EQ(r.out, c.out);
  }
}

// A child that stops reading its input must neither kill us with SIGPIPE nor hang us.
TEST(RunProcessTest, AChildThatReadsNothingEndsNormally) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  ProcessOptions options = Bash("exit 5");
  options.stdin_data = std::string(4 << 20, 'x');
  ProcessResult result = RunProcess(options);
  EXPECT_EQ(result.status.Describe(), "exit status 5");
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(RunProcessTest, OutputGoesWhereItIsRouted) {
  struct Case {
    bool capture_stdout, capture_stderr, discard_stdout, discard_stderr;
    std::string captured_out, captured_err, our_out, our_err;
  } cases[] = {
      {false, false, false, false, "", "", "out\n", "err\n"},
      {true, true, false, false, "out\n", "err\n", "", ""},
      {false, false, true, true, "", "", "", ""},
      {true, false, false, true, "out\n", "", "", ""},
      {false, true, true, false, "", "err\n", "", ""},
  };
  for (const Case& c : cases) {
    ProcessOptions options = Bash("echo out; echo err >&2");
    options.capture_stdout = c.capture_stdout;
    options.capture_stderr = c.capture_stderr;
    options.discard_stdout = c.discard_stdout;
    options.discard_stderr = c.discard_stderr;
    auto r = RunInChild([&] {
      ProcessResult inner = RunProcess(options);
      // Our own streams are the child's files; append the captures after what the child wrote.
      std::cout << (inner.out.empty() ? "" : "captured:" + inner.out);
      std::cerr << (inner.err.empty() ? "" : "captured:" + inner.err);
    });
    SCOPED_TRACE(::testing::Message()
                 << c.capture_stdout << c.capture_stderr << c.discard_stdout << c.discard_stderr);
    EXPECT_EQ(r.out, c.our_out + (c.captured_out.empty() ? "" : "captured:" + c.captured_out));
    EXPECT_EQ(r.err, c.our_err + (c.captured_err.empty() ? "" : "captured:" + c.captured_err));
  }
}

// The pipes among a process's descriptors above 2, one "pipe:[inode]" per line.
// find takes the shell's place, so it lists exactly the descriptors the child was given; a loop in
// the shell would see the pipes of its own pipelines.
const char kPipesAbove2[] =
    "exec find /proc/self/fd/ -mindepth 1 -lname 'pipe:*' ! -name 0 ! -name 1 ! -name 2 "
    "-printf '%l\\n'";

// Our pipes reach the child only as its standard streams; pipes we were given ourselves may pass.
TEST(RunProcessTest, TheChildHoldsNoOtherPipeOfOurs) {
  ProcessOptions inherited = Bash(kPipesAbove2);
  inherited.capture_stdout = true;
  std::string ours = RunProcess(inherited).out;

  ProcessOptions options = Bash(kPipesAbove2);
  options.stdin_data = "x";
  options.capture_stdout = true;
  options.capture_stderr = true;
  ProcessResult result = RunProcess(options);
  EXPECT_TRUE(result.status.ok()) << result.err;
  EXPECT_EQ(result.out, ours);
}

// Passed descriptors arrive as 3, 4, ... in their order, also where ours already bear those
// numbers the other way round (a plain dup2 of each would overwrite the next one's source).
TEST(RunProcessTest, PassedDescriptorsArriveInOrder) {
  TempDir dir;
  WriteFile(dir / "first", "first\n");
  WriteFile(dir / "second", "second\n");
  auto r = RunInChild([&] {
    int first = open((dir / "first").c_str(), O_RDONLY | O_CLOEXEC);
    int second = open((dir / "second").c_str(), O_RDONLY | O_CLOEXEC);
    dup3(first, 4, O_CLOEXEC);
    dup3(second, 3, O_CLOEXEC);
    ProcessOptions options = Bash("cat /dev/fd/3 /dev/fd/4");
    options.pass_fds = {4, 3};
    options.capture_stdout = true;
    std::cout << RunProcess(options).out;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "first\nsecond\n");
}

TEST(RunProcessTest, ExtraEnvironmentAddsAndReplaces) {
  setenv("QOV_PROCESS_TEST", "old", 1);
  ProcessOptions options =
      Bash("echo $QOV_PROCESS_TEST $QOV_PROCESS_NEW; env | grep -c ^QOV_PROCESS_");
  options.extra_env = {{"QOV_PROCESS_TEST", "new"}, {"QOV_PROCESS_NEW", "added"}};
  options.capture_stdout = true;
  EXPECT_EQ(RunProcess(options).out, "new added\n2\n");
  unsetenv("QOV_PROCESS_TEST");
}

// Whatever we ignore or block, the child starts with default handling and nothing blocked.
TEST(RunProcessTest, TheChildGetsDefaultSignalHandling) {
  auto r = RunInChild([] {
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ProcessOptions options;
    options.argv = {"grep", "-E", "^Sig(Ign|Blk):", "/proc/self/status"};
    options.capture_stdout = true;
    std::cout << RunProcess(options).out;
  });
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string name, mask;
  int seen = 0;
  while (lines >> name >> mask) {
    SCOPED_TRACE(name + " " + mask);
    unsigned long long bits = std::stoull(mask, nullptr, 16);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) EXPECT_EQ(bits & (1ull << (sig - 1)), 0u);
    ++seen;
  }
  EXPECT_EQ(seen, 2) << r.out;
}

}  // namespace
}  // namespace qov::platform
