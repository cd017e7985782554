// --quiet of both upload commands: the address alone on standard output, for `$(...)`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/http_test_server.h"
#include "testing/netcat_test_server.h"
#include "testing/sandbox.h"
#include "uploads/e2e_support.h"

namespace qov::testing {
namespace {

using ::testing::StartsWith;

TEST(UploadsQuietTest, OnlyTheAddressReachesStandardOutput) {
  Sandbox sandbox;
  HttpTestServer http([](const RecordedRequest& request) {
    if (request.target.starts_with("/fail")) return Reply::Answer(500, "no room\n");
    return Reply::Answer(200, "\r\n https://paste.example" + request.target + " \r\n");
  });
  // The answer as termbin sends it: a line feed and a NUL byte after the address.
  NetcatTestServer tcp(
      NetcatTestServer::Script::Answering(std::string("https://tb.example/x\n\0", 22)));
  WriteFile(sandbox.Path("notes.txt"), "some notes\n");
  WriteUploadsSettings(sandbox, {{"transfershUrl", http.Url("/t")}});

  struct Case {
    std::string name;
    std::vector<std::string> words;
    int status;
    std::string out;
  } cases[] = {
      {"pastebin over HTTP",
       {"uploads", "pastebin", "-q", "-s", http.Url("/p"), "notes.txt"},
       0,
       "https://paste.example/p\n"},
      {"pastebin over TCP",
       {"u", "pb", "--quiet", "-s", tcp.Address(), "notes.txt"},
       0,
       "https://tb.example/x\n"},
      {"transfersh",
       {"uploads", "transfersh", "-q", "notes.txt"},
       0,
       "https://paste.example/t/notes.txt\n"},
      // Failures read as they do without the flag.
      {"pastebin error status",
       {"uploads", "pastebin", "-q", "-s", http.Url("/fail"), "notes.txt"},
       1,
       "Uploaded to pastebin: \r\n no room\n\n"},
      {"transfersh error status",
       {"uploads", "transfersh", "-q", "-t", http.Url("/fail"), "notes.txt"},
       1,
       "Error uploading file: Code  500\n"},
      {"missing file",
       {"uploads", "pastebin", "-q", "-s", http.Url("/p"), "nosuch"},
       1,
       "Error opening file:  open nosuch: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    RunResult run = sandbox.Run(c.words);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
  EXPECT_EQ(tcp.Received().back(), "some notes\n");

  // A script captures the address whole.
  RunResult run = sandbox.RunProgram({"bash", "-c", "url=$(\"$@\") && printf '[%s]' \"$url\"",
                                      "bash", QovBinary(), "uploads", "pastebin", "-q", "-s",
                                      http.Url("/p"), "notes.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "[https://paste.example/p]");

  // Without the flag the messages stay as they were.
  run = sandbox.Run({"uploads", "transfersh", "notes.txt"});
  EXPECT_EQ(
      run.out,
      "Uploading file:  notes.txt\nUploaded file:  \r\n https://paste.example/t/notes.txt \r\n\n");
}

}  // namespace
}  // namespace qov::testing

namespace qov::testing {
namespace {

// What a script that captures the address is told when no paste was made, or when the address
// could not be written: never status 0.
TEST(UploadsQuietTest, AnUploadThatDidNotHappenIsNeverASuccess) {
  Sandbox sandbox;
  HttpTestServer http([](const RecordedRequest&) { return Reply::Answer(200, "https://p/x"); });
  HttpTestServer blank([](const RecordedRequest&) { return Reply::Answer(200, " \r\n"); });
  NetcatTestServer::Script drop;
  drop.drop_after = 64 * 1024;
  NetcatTestServer dropping(drop);
  NetcatTestServer silent(NetcatTestServer::Script::Answering(""));
  NetcatTestServer answering(NetcatTestServer::Script::Answering("https://tb.example/x\n"));
  // Far more than the socket buffers hold, so that the writes are still going when the service
  // drops the connection.
  WriteFile(sandbox.Path("big.bin"), RandomBytes(std::size_t{16} << 20));
  WriteFile(sandbox.Path("notes.txt"), "some notes\n");
  WriteUploadsSettings(sandbox, {{"transfershUrl", http.Url("/t")}});

  struct Case {
    std::string fault;
    std::string line;  // run by bash with "$Q" as qov
    int status;
    std::string out;  // a regular expression
    std::string err;  // likewise
  } cases[] = {
      {"dropped_midway_gave_an_empty_address",
       "\"$Q\" uploads pastebin -q -s " + dropping.Address() + " big.bin", 1,
       "Error uploading to termbin:  write tcp 127\\.0\\.0\\.1:[0-9]+: "
       "(connection reset by peer|broken pipe)\n",
       ""},
      {"closed_without_answer_gave_an_empty_address",
       "\"$Q\" uploads pastebin -q -s " + silent.Address() + " notes.txt", 1,
       "Error reading from termbin:  the service closed the connection without an answer\n", ""},
      // Without --quiet the command prints what came back, as it always has.
      {"closed_without_answer_unquiet_changed",
       "\"$Q\" uploads pastebin -s " + silent.Address() + " notes.txt", 0, "\n", ""},
      {"http_empty_answer_gave_an_empty_address",
       "\"$Q\" uploads pastebin -q -s " + blank.Url("/p") + " notes.txt", 1,
       "Error reading response body:  the service answered without an address\n", ""},
      {"transfersh_empty_answer_gave_an_empty_address",
       "\"$Q\" uploads transfersh -q -t " + blank.Url("/t") + " notes.txt", 1,
       "Error reading response body:  the service answered without an address\n", ""},
      {"http_empty_answer_unquiet_unchanged",
       "\"$Q\" uploads pastebin -s " + blank.Url("/p") + " notes.txt", 0,
       "Uploaded to pastebin: \r\n  \r\n\n", ""},
      {"http_address_lost_to_a_full_disk",
       "\"$Q\" uploads pastebin -q -s " + http.Url("/p") + " notes.txt > /dev/full", 1, "",
       "Error: could not write standard output: No space left on device\n"},
      {"tcp_address_lost_to_a_full_disk",
       "\"$Q\" uploads pastebin -q -s " + answering.Address() + " notes.txt > /dev/full", 1, "",
       "Error: could not write standard output: No space left on device\n"},
      {"transfersh_address_lost_to_a_full_disk",
       "\"$Q\" uploads transfersh -q notes.txt > /dev/full", 1, "",
       "Error: could not write standard output: No space left on device\n"},
  };
  sandbox.SetEnv("Q", QovBinary());
  for (const Case& c : cases) {
    RunResult run =
        sandbox.RunProgram({"bash", "-c", "cd \"$0\" && " + c.line, sandbox.dir().path()});
    EXPECT_EQ(run.status, c.status) << c.fault << "\n" << run.out << run.err;
    EXPECT_THAT(run.out, ::testing::MatchesRegex(c.out)) << c.fault;
    EXPECT_THAT(run.err, ::testing::MatchesRegex(c.err)) << c.fault;
  }
  ASSERT_FALSE(dropping.Received().empty());
  EXPECT_LT(dropping.Received()[0].size(), std::size_t{16} << 20);
}

}  // namespace
}  // namespace qov::testing
