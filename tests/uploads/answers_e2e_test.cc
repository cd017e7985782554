// Both upload commands against servers that answer badly: an error status, a body cut short, a
// body without end, a body that trickles in; and what a server's answer may do to a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/http_test_server.h"
#include "testing/netcat_test_server.h"
#include "testing/pty_session.h"
#include "testing/sandbox.h"
#include "uploads/e2e_support.h"

namespace qov::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class UploadAnswersTest : public ::testing::Test {
 protected:
  UploadAnswersTest() {
    WriteFile(sandbox_.Path("f.txt"), "some data");
    // Short enough for a test to wait for; the real one is minutes.
    sandbox_.SetEnv("qov_TEST_UPLOAD_DEADLINE_MS", "1500");
  }

  // The command line of `command` ("pastebin" or "transfersh") uploading f.txt to `url`.
  static std::vector<std::string> Upload(const std::string& command, const std::string& url) {
    if (command == "pastebin") return {"uploads", "pastebin", "--server", url, "f.txt"};
    return {"uploads", "transfersh", "--url", url, "f.txt"};
  }

  Sandbox sandbox_;
};

TEST_F(UploadAnswersTest, BadAnswersAreFailuresWithStatusOne) {
  const std::string uploading = "Uploading file:  f.txt\n";
  struct Case {
    const char* name;
    Reply reply;
    std::string pastebin_out;    // what `uploads pastebin` prints, or its start
    std::string transfersh_out;  // the same for `uploads transfersh`
  } cases[] = {
      {"error status", Reply::Answer(500, "server on fire"),
       "Uploaded to pastebin: \r\n server on fire\n",
       uploading + "Error uploading file: Code  500\n"},
      {"closed before the body was whole", Reply::TruncatedBody(200, "https://p/1"),
       "Error reading response body:  ", uploading + "Error reading response body:  "},
      {"body without end", Reply::Endless(200),
       "Error reading response body:  response body longer than 1048576 bytes; reading stopped "
       "there\n",
       uploading + "Error reading response body:  response body longer than 1048576 bytes; reading "
                   "stopped there\n"},
      {"body trickling in", Reply::Trickle(200),
       "Error reading response body:  no complete answer within the 1.5 s allowed (",
       uploading + "Error reading response body:  no complete answer within the 1.5 s allowed ("},
      {"error status trickling in", Reply::Trickle(503),
       "Error reading response body:  no complete answer within the 1.5 s allowed (",
       uploading + "Error uploading file: Code  503\n"},
  };
  for (const Case& c : cases) {
    HttpTestServer server([&](const RecordedRequest&) { return c.reply; });
    for (const std::string command : {"pastebin", "transfersh"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      auto started = std::chrono::steady_clock::now();
      RunResult run = sandbox_.Run(Upload(command, server.Url("/up")));
      auto took = std::chrono::steady_clock::now() - started;
      EXPECT_EQ(run.status, 1);
      EXPECT_THAT(run.out, StartsWith(command == "pastebin" ? c.pastebin_out : c.transfersh_out));
      EXPECT_EQ(run.err, "");
      // Bounded: the endless and trickling answers would otherwise never end.
      EXPECT_LT(took, std::chrono::seconds(20));
    }
    EXPECT_EQ(server.Requests().size(), 2u);
  }
}

// An answer that trickles in past the whole upload's deadline is reported as that deadline, over
// TCP as over HTTP, not in the words of the stall limit.
TEST_F(UploadAnswersTest, AnAnswerPastTheDeadlineNamesTheDeadline) {
  using namespace std::chrono_literals;
  NetcatTestServer::Script trickle =
      NetcatTestServer::Script::Answering(std::string(1000, 't'), false);
  trickle.trickle = 50ms;
  NetcatTestServer tcp(trickle);
  HttpTestServer http([](const RecordedRequest&) { return Reply::Trickle(200); });
  struct Case {
    std::string name;
    std::string server;
    std::string out_start;
  };
  const Case cases[] = {
      {"tcp", tcp.Address(),
       "Error reading from termbin:  read tcp " + tcp.Address() +
           ": no complete answer within the 1.5 s allowed\nttt"},
      {"http", http.Url("/up"),
       "Error reading response body:  no complete answer within the 1.5 s allowed ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = sandbox_.Run({"uploads", "pastebin", "--server", c.server, "f.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, StartsWith(c.out_start));
    EXPECT_THAT(run.out, Not(HasSubstr("connection timed out")));
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(UploadAnswersTest, ControlCharactersOfAnAnswerAreEscapedOnATerminalOnly) {
  const std::string hostile = "https://p/1\x1b]0;owned\x07\x1b[2J\r\tok\n\xc2\x9b\xff\xc3\xa9";
  HttpTestServer server([&](const RecordedRequest&) { return Reply::Answer(200, hostile); });
  const std::string escaped =
      "https://p/1\\x1b]0;owned\\x07\\x1b[2J\\x0d\tok\n\\u009b\\xff\xc3\xa9";
  for (const std::string command : {"pastebin", "transfersh"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> argv = Upload(command, server.Url("/up"));
    argv.insert(argv.begin(), QovBinary());
    PtySession session(argv, sandbox_.env(), sandbox_.dir().path());
    EXPECT_EQ(session.Finish(), 0);
    // The terminal turns each line end into \r\n.
    std::string want = escaped;
    for (std::size_t at = 0; (at = want.find('\n', at)) != std::string::npos; at += 2) {
      want.replace(at, 1, "\r\n");
    }
    EXPECT_THAT(session.output(), HasSubstr(want));
    EXPECT_THAT(session.output(), Not(HasSubstr("\x1b]0;owned")));

    RunResult piped = sandbox_.Run(Upload(command, server.Url("/up")));
    EXPECT_EQ(piped.status, 0);
    EXPECT_THAT(piped.out, HasSubstr(hostile + "\n"));
  }
}

TEST_F(UploadAnswersTest, PastebinStreamsALargeFileInFlatMemory) {
  if (QovBinaryIsSanitized()) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
  if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time is not installed";
  // Four times the bound on the peak below: a body held whole cannot pass.
  constexpr uint64_t kSize = uint64_t{128} << 20;
  sandbox_.UnsetEnv("qov_TEST_UPLOAD_DEADLINE_MS");
  HttpTestServer server([](const RecordedRequest&) { return Reply::Answer(200, "https://p/big"); },
                        std::nullopt, /*keep_bodies=*/false);
  const std::string path = MakeLargeFile(sandbox_.Path("big.bin"), kSize);
  RunResult run =
      sandbox_.RunProgram({"/usr/bin/time", "-f", "%M", "-o", sandbox_.Path("rss"), QovBinary(),
                           "uploads", "pastebin", "--server", server.Url("/"), "big.bin"});
  EXPECT_EQ(run.out, "Uploaded to pastebin: \r\n https://p/big\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  const RecordedRequest& received = server.Requests()[0];
  EXPECT_EQ(received.Header("Content-Length"), std::to_string(kSize));
  EXPECT_EQ(received.body_size, kSize);
  EXPECT_EQ(received.body_checksum, FileChecksum(path));
  const long peak_kib = std::stol(ReadFileOrEmpty(sandbox_.Path("rss")));
  EXPECT_LT(peak_kib, 32 * 1024) << "peak RSS " << peak_kib << " KiB";
}

}  // namespace
}  // namespace qov::testing
