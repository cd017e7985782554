// `uploads pastebin` sends standard input, FIFOs and devices in flat memory: over HTTP spooled
// to a nameless temporary file and sent with their length, over TCP straight through as read.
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

TEST(PastebinStreamTest, PipesAndFifosGoOutInFlatMemory) {
  if (QovBinaryIsSanitized()) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
  if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time is not installed";
  // Twice the memory the run may take: read whole, it would show.
  constexpr std::uint64_t kSize = std::uint64_t{64} << 20;
  HttpTestServer http([](const RecordedRequest&) { return Reply::Answer(200, "https://p/x"); },
                      std::nullopt, /*keep_bodies=*/false, BodyFraming::kLengthOnly);
  NetcatTestServer tcp(NetcatTestServer::Script::Answering("https://t/x\n"));
  struct Case {
    const char* fault;
    std::string server;
    std::string shell;  // runs "$QOV" with the upload's words after it
  } cases[] = {
      {"pipe_read_whole_before_http", http.Url("/"),
       "head -c 64M /dev/zero | $TIME \"$QOV\" uploads pastebin --server \"$SERVER\""},
      {"fifo_read_whole_before_http", http.Url("/"),
       "mkfifo f && { head -c 64M /dev/zero > f & } && $TIME \"$QOV\" uploads pastebin "
       "--server \"$SERVER\" f"},
      {"pipe_read_whole_before_tcp", tcp.Address(),
       "head -c 64M /dev/zero | $TIME \"$QOV\" uploads pastebin --server \"$SERVER\""},
  };
  for (const Case& c : cases) {
    Sandbox sb;
    sb.SetEnv("QOV", QovBinary());
    sb.SetEnv("SERVER", c.server);
    sb.SetEnv("TIME", "/usr/bin/time -f %M -o " + sb.Path("rss"));
    sb.SetEnv("TMPDIR", sb.dir().path());
    // Only a bound on a hang.
    sb.SetEnv("qov_TEST_UPLOAD_DEADLINE_MS", "50000");
    RunResult run = sb.RunProgram(
        {"timeout", "-s", "KILL", "60", "bash", "-c", "cd \"$0\" && " + c.shell, sb.dir().path()});
    EXPECT_EQ(run.status, 0) << c.fault << "\n" << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("https://")) << c.fault;
    // GNU time writes the figure last, after a line on a failed command's status.
    const std::string rss = ReadFileOrEmpty(sb.Path("rss"));
    const std::size_t line = rss.find_last_of('\n', rss.size() >= 2 ? rss.size() - 2 : 0);
    const long peak_kib = std::stol("0" + rss.substr(line == std::string::npos ? 0 : line + 1));
    EXPECT_GT(peak_kib, 0) << c.fault;
    EXPECT_LT(peak_kib, 32 * 1024) << c.fault << ": peak RSS " << peak_kib << " KiB";
  }
  // What the servers got: each whole body, over HTTP with its length.
  const auto requests = http.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].body_size, kSize) << i;
    EXPECT_EQ(requests[i].Header("Content-Length"), std::to_string(kSize)) << i;
  }
  ASSERT_EQ(tcp.Received().size(), 1u);
  EXPECT_EQ(tcp.Received()[0].size(), kSize);
}

}  // namespace
}  // namespace qov::testing
