// `uploads pastebin` sends standard input, FIFOs and devices as they are read, in flat memory:
// chunked over HTTP, straight through over TCP, under the upload deadline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/http_test_server.h"
#include "testing/netcat_test_server.h"
#include "testing/sandbox.h"

namespace qov::testing {
namespace {

using ::testing::HasSubstr;

TEST(PastebinStreamTest, PipesFifosAndDevicesGoOutAsTheyAreRead) {
  if (QovBinaryIsSanitized()) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
  if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time is not installed";
  // Twice the memory the run may take: read whole, it would show.
  constexpr std::uint64_t kSize = std::uint64_t{64} << 20;
  HttpTestServer http([](const RecordedRequest&) { return Reply::Answer(200, "https://p/x"); },
                      std::nullopt, /*keep_bodies=*/false);
  NetcatTestServer tcp(NetcatTestServer::Script::Answering("https://t/x\n"));
  struct Case {
    const char* fault;
    std::string server;
    std::string shell;  // runs "$QOV" with the upload's words after it
    bool endless;       // ends at the (shortened) deadline
  } cases[] = {
      {"pipe_read_whole_before_http", http.Url("/"),
       "head -c 64M /dev/zero | $TIME \"$QOV\" uploads pastebin --server \"$SERVER\"", false},
      {"fifo_read_whole_before_http", http.Url("/"),
       "mkfifo f && { head -c 64M /dev/zero > f & } && $TIME \"$QOV\" uploads pastebin "
       "--server \"$SERVER\" f",
       false},
      {"pipe_read_whole_before_tcp", tcp.Address(),
       "head -c 64M /dev/zero | $TIME \"$QOV\" uploads pastebin --server \"$SERVER\"", false},
      {"endless_device_read_until_memory_ran_out", http.Url("/"),
       "$TIME \"$QOV\" uploads pastebin --server \"$SERVER\" /dev/zero", true},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    sb.SetEnv("QOV", QovBinary());
    sb.SetEnv("SERVER", c.server);
    sb.SetEnv("TIME", "/usr/bin/time -f %M -o " + sb.Path("rss"));
    // Short for the endless source; for the others only a bound on a hang.
    sb.SetEnv("qov_TEST_UPLOAD_DEADLINE_MS", c.endless ? "1500" : "50000");
    RunResult run = sb.RunProgram(
        {"timeout", "-s", "KILL", "60", "bash", "-c", "cd \"$0\" && " + c.shell, sb.dir().path()});
    if (c.endless) {
      EXPECT_EQ(run.status, 1) << c.fault;
      EXPECT_THAT(run.out, HasSubstr("no complete answer within the 1.5 s allowed for "))
          << c.fault << "\n"
          << run.out;
    } else {
      EXPECT_EQ(run.status, 0) << c.fault << "\n" << run.out << run.err;
      EXPECT_THAT(run.out, HasSubstr("https://")) << c.fault;
    }
    // GNU time writes the figure last, after a line on a failed command's status.
    const std::string rss = ReadFileOrEmpty(sb.Path("rss"));
    const std::size_t line = rss.find_last_of('\n', rss.size() >= 2 ? rss.size() - 2 : 0);
    const long peak_kib = std::stol("0" + rss.substr(line == std::string::npos ? 0 : line + 1));
    EXPECT_GT(peak_kib, 0) << c.fault;
    EXPECT_LT(peak_kib, 32 * 1024) << c.fault << ": peak RSS " << peak_kib << " KiB";
  }
  // What the servers got: each whole body, the HTTP ones in chunks.
  const auto requests = http.Requests();
  ASSERT_GE(requests.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].body_size, kSize) << i;
    EXPECT_EQ(requests[i].Header("Transfer-Encoding"), "chunked") << i;
  }
  ASSERT_EQ(tcp.Received().size(), 1u);
  EXPECT_EQ(tcp.Received()[0].size(), kSize);
}

}  // namespace
}  // namespace qov::testing
