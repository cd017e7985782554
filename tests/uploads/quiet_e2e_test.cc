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
