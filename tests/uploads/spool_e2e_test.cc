// Over HTTP, `uploads pastebin` spools input of unknown length (standard input, a FIFO, a
// device) to a nameless temporary file and sends it with its length: a server without chunked
// support gets the whole body, a writer may pause, and the spool is bounded by the free space.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/signals.h"
#include "testing/http_test_server.h"
#include "testing/sandbox.h"
#include "uploads/e2e_support.h"

namespace qov::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;

Handler CountingBody() {
  return [](const RecordedRequest& request) {
    return Reply::Answer(200, "got " + std::to_string(request.body_size));
  };
}

TEST(PastebinSpoolTest, InputOfUnknownLengthReachesAServerWithoutChunkedBodies) {
  HttpTestServer server(CountingBody(), std::nullopt, /*keep_bodies=*/true,
                        BodyFraming::kLengthOnly);
  const std::string data = RandomBytes(300000);
  struct Case {
    const char* fault;
    std::string line;  // run by bash in the sandbox, "$Q" is qov, data.bin holds the data
    const char* deadline_ms;
  } cases[] = {
      {"pipe_sent_in_chunks", "\"$Q\" uploads pastebin < <(cat data.bin)", "60000"},
      {"fifo_sent_in_chunks", "mkfifo f && { cat data.bin > f & } && \"$Q\" uploads pastebin f",
       "60000"},
      // Sent as it came, the pause counted against the upload's time and ended it.
      {"paused_writer_ran_into_the_deadline",
       "{ head -c 1000 data.bin; sleep 1.5; tail -c +1001 data.bin; } | \"$Q\" uploads pastebin",
       "1000"},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    WriteFile(sb.Path("data.bin"), data);
    std::filesystem::create_directory(sb.Path("spool"));
    WriteUploadsSettings(sb, {{"pastebinUrl", server.Url("/p")}});
    sb.SetEnv("Q", QovBinary());
    sb.SetEnv("TMPDIR", sb.Path("spool"));
    sb.SetEnv("qov_TEST_UPLOAD_DEADLINE_MS", c.deadline_ms);
    const std::size_t before = server.Requests().size();
    RunResult run = sb.RunProgram({"bash", "-c", "cd \"$0\" && " + c.line, sb.dir().path()});
    EXPECT_EQ(run.status, 0) << c.fault << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "Uploaded to pastebin: \r\n got " + std::to_string(data.size()) + "\n")
        << c.fault;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), before + 1) << c.fault;
    EXPECT_TRUE(requests.back().body == data) << c.fault;
    EXPECT_EQ(requests.back().Header("Content-Length"), std::to_string(data.size())) << c.fault;
    EXPECT_FALSE(requests.back().Header("Transfer-Encoding")) << c.fault;
    EXPECT_THAT(Listing(sb.Path("spool")), IsEmpty()) << c.fault;
  }
}

// A small file system of its own as the temporary directory: input that does not fit is refused
// with one line before any connection is made, and the space is given back.
TEST(PastebinSpoolTest, InputLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsSent) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Sandbox sb;
  TempDir disk;
  if (sb.RunProgram({"mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk.path()}).status != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  struct Unmount {
    Sandbox& sandbox;
    std::string path;
    ~Unmount() { sandbox.RunProgram({"umount", "-l", path}); }
  } unmount{sb, disk.path()};
  HttpTestServer server(CountingBody(), std::nullopt, /*keep_bodies=*/false,
                        BodyFraming::kLengthOnly);
  WriteUploadsSettings(sb, {{"pastebinUrl", server.Url("/p")}});
  sb.SetEnv("Q", QovBinary());
  sb.SetEnv("TMPDIR", disk.path());
  const std::string spare = "more than the 3\\.8 MiB that " + disk.path() + " can spare for it";
  struct Case {
    const char* fault;
    std::string line;
    int status;
    std::string out;  // a regular expression
  } cases[] = {
      {"pipe_filled_the_disk", "head -c 8M /dev/zero 2>/dev/null | \"$Q\" uploads pastebin", 1,
       "Error reading file:  standard input: " + spare + "; nothing was sent\n"},
      {"endless_device_filled_the_disk", "\"$Q\" uploads pastebin /dev/zero", 1,
       "Error reading file:  /dev/zero: " + spare + "; nothing was sent\n"},
      {"pipe_that_fits_refused", "head -c 3M /dev/zero | \"$Q\" uploads pastebin", 0,
       "Uploaded to pastebin: \r\n got 3145728\n"},
  };
  for (const Case& c : cases) {
    const std::size_t before = server.Requests().size();
    RunResult run = sb.RunProgram({"bash", "-c", c.line});
    EXPECT_EQ(run.status, c.status) << c.fault << "\n" << run.out << run.err;
    EXPECT_THAT(run.out, MatchesRegex(c.out)) << c.fault;
    EXPECT_EQ(run.err, "") << c.fault;
    EXPECT_EQ(server.Requests().size(), before + (c.status == 0 ? 1 : 0)) << c.fault;
    struct statvfs st {};
    ASSERT_EQ(statvfs(disk.path().c_str(), &st), 0);
    EXPECT_EQ(st.f_bfree, st.f_blocks) << c.fault << ": the spool's space was not given back";
    EXPECT_THAT(Listing(disk.path()), IsEmpty()) << c.fault;
  }
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().body_size, std::uint64_t{3} << 20);
}

// qov with standard input on a pipe the test keeps open, every signal at its default action.
pid_t StartReadingFromPipe(const Sandbox& sandbox, int& writer) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  ExecVectors exec({QovBinary(), "uploads", "pastebin"}, sandbox.env());
  pid_t pid = fork();
  if (pid == 0) {
    DefaultSignals();
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    exec.Run(sandbox.dir().path());
  }
  close(fds[0]);
  writer = fds[1];
  return pid;
}

// Whether the process holds a file of `dir` that has no name there.
bool HoldsNamelessFileIn(pid_t pid, const std::string& dir) {
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.starts_with(dir + "/") && target.ends_with(" (deleted)")) return true;
  }
  return false;
}

// However the run is ended while the spool exists, nothing of it remains: it never had a name.
TEST(PastebinSpoolTest, EveryTerminatingSignalLeavesNothingBehind) {
  HttpTestServer server(CountingBody(), std::nullopt, /*keep_bodies=*/false);
  std::vector<int> signals(platform::TerminatingSignals().begin(),
                           platform::TerminatingSignals().end());
  signals.push_back(SIGKILL);  // which no handler sees: the spool has no name to remove
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Sandbox sb;
    WriteUploadsSettings(sb, {{"pastebinUrl", server.Url("/p")}});
    const std::string spool = sb.Path("spool");
    std::filesystem::create_directory(spool);
    sb.SetEnv("TMPDIR", spool);
    int writer = -1;
    pid_t pid = StartReadingFromPipe(sb, writer);
    ASSERT_GT(pid, 0);
    const std::string piece(65536, 'x');
    ASSERT_EQ(write(writer, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    for (int i = 0; i < 1000 && !HoldsNamelessFileIn(pid, spool); ++i) usleep(2000);
    EXPECT_TRUE(HoldsNamelessFileIn(pid, spool));
    EXPECT_THAT(Listing(spool), IsEmpty());
    kill(pid, sig);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    close(writer);
    // The sanitizer's own handlers take the fault signals and end the run their way.
    if (!QovBinaryIsSanitized()) {
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
    }
    EXPECT_THAT(Listing(spool), IsEmpty());
  }
  EXPECT_THAT(server.Requests(), IsEmpty());
}

}  // namespace
}  // namespace qov::testing
