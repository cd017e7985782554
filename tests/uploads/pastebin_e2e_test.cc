// qov uploads pastebin, run as a program against local HTTP, HTTPS and TCP services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/http_test_server.h"
#include "testing/netcat_test_server.h"
#include "testing/sandbox.h"
#include "uploads/e2e_support.h"

namespace qov::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class PastebinTest : public ::testing::Test {
 protected:
  Sandbox sandbox_;
};

TEST_F(PastebinTest, HttpPostCarriesTheDataAndPrintsAnyAnswer) {
  HttpTestServer server([](const RecordedRequest& request) {
    return Reply::Answer(request.target == "/fail" ? 500 : 200,
                         "got " + std::to_string(request.body.size()));
  });
  const std::string data = std::string("line one\r\nline two\0tail", 23) + RandomBytes(50000);
  WriteFile(sandbox_.Path("data.bin"), data);
  struct Case {
    std::string name;
    std::string path;  // served at
    bool from_stdin;
  };
  const Case cases[] = {
      {"file", "/paste", false},
      {"piped", "/paste", true},
      {"error status", "/fail", false},
  };
  for (const Case& c : cases) {
    WriteUploadsSettings(sandbox_, {{"pastebinUrl", server.Url(c.path)}});
    RunResult run = c.from_stdin ? sandbox_.Run({"uploads", "pastebin"}, data)
                                 : sandbox_.Run({"uploads", "pastebin", "data.bin"});
    EXPECT_EQ(run.status, c.path == "/fail" ? 1 : 0) << c.name;
    EXPECT_EQ(run.out, "Uploaded to pastebin: \r\n got " + std::to_string(data.size()) + "\n")
        << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    const RecordedRequest received = server.Requests().back();
    EXPECT_EQ(received.method, "POST") << c.name;
    EXPECT_EQ(received.target, c.path) << c.name;
    EXPECT_TRUE(received.body == data) << c.name;
    // A pipe's length too is announced, once it has been read to its end.
    EXPECT_EQ(received.Header("Content-Length"), std::to_string(data.size())) << c.name;
    EXPECT_FALSE(received.Header("Transfer-Encoding")) << c.name;
    EXPECT_FALSE(received.Header("Content-Type")) << c.name;
    EXPECT_EQ(received.Header("User-Agent"), "Norvik TORQ/1.0") << c.name;
  }
}

TEST_F(PastebinTest, HttpsServiceIsVerifiedAgainstTheTrustedCa) {
  TempDir pki_dir;
  TestPki pki = MakeTestPki(pki_dir.path());
  HttpTestServer server([](const RecordedRequest&) { return Reply::Answer(200, "https://p/1"); },
                        pki.server);
  WriteUploadsSettings(sandbox_, {{"pastebinUrl", server.Url("/")}});
  sandbox_.SetEnv("SSL_CERT_FILE", pki.ca_certificate);
  RunResult run = sandbox_.Run({"uploads", "pastebin"}, "hello");
  EXPECT_EQ(run.out, "Uploaded to pastebin: \r\n https://p/1\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].body, "hello");

  sandbox_.UnsetEnv("SSL_CERT_FILE");
  run = sandbox_.Run({"uploads", "pastebin"}, "hello");
  EXPECT_THAT(run.out,
              StartsWith("Error uploading to pastebin:  POST \"" + server.Url("/") + "\": "));
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(PastebinTest, TcpServiceGetsTheDataAndItsAnswerIsPrinted) {
  NetcatTestServer server(NetcatTestServer::Script::Answering("https://termbin.example/xyz\n"));
  const std::string data = RandomBytes(200000, 3);
  WriteFile(sandbox_.Path("data.bin"), data);
  for (bool from_stdin : {false, true}) {
    RunResult run = from_stdin ? sandbox_.Run({"uploads", "pb", "-s", server.Address()}, data)
                               : sandbox_.Run({"uploads", "pastebin", "--server", server.Address(),
                                               "data.bin", "ignored"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "https://termbin.example/xyz\n\n");
    EXPECT_TRUE(server.Received().back() == data) << from_stdin;
  }
}

TEST_F(PastebinTest, FailuresAreReportedOnStdoutWithStatusOne) {
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  std::filesystem::create_directory(sandbox_.Path("adir"));
  struct Case {
    std::vector<std::string> words;
    std::string out_start;
  };
  const Case cases[] = {
      {{"--server", "HTTPS://" + closed},
       "Error connecting to termbin:  dial tcp: address HTTPS://" + closed +
           ": too many colons in address\n"},
      {{"--server", closed},
       "Error connecting to termbin:  dial tcp " + closed + ": connect: connection refused\n"},
      {{"--server", "http://" + closed + "/"},
       "Error uploading to pastebin:  POST \"http://" + closed + "/\": Failed to connect"},
      {{"--server", "http://"},
       "Error uploading to pastebin:  POST \"http://\": no host in request URL\n"},
      {{"adir"}, "Error reading file:  read adir: is a directory\n"},
      {{"--server", "http://" + closed, "adir"},
       "Error reading file:  read adir: is a directory\n"},
      {{"--server", "http://me:s3cret@127.0.0.1:port/"},
       "Error uploading to pastebin:  parse \"http://me:xxxxx@127.0.0.1:port/\": invalid port "
       "\":port\" after host\n"},
      {{"missing.txt"}, "Error opening file:  open missing.txt: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"uploads", "pastebin"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult run = sandbox_.Run(words, "data");
    EXPECT_EQ(run.status, 1) << c.words[0];
    EXPECT_THAT(run.out, StartsWith(c.out_start)) << c.words[0];
    EXPECT_EQ(run.err, "") << c.words[0];
  }
}

TEST_F(PastebinTest, EmptyServerFlagFallsBackToTheSetting) {
  HttpTestServer server;
  WriteUploadsSettings(sandbox_, {{"pastebinUrl", server.Url("/configured")}});
  RunResult run = sandbox_.Run({"uploads", "pastebin", "--server", ""}, "x");
  EXPECT_EQ(run.out, "Uploaded to pastebin: \r\n ok\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/configured");
}

TEST_F(PastebinTest, WithoutAnyServerTheBuiltInServiceIsUsed) {
  // Run without a network, so that the public service is named but never reached.
  if (sandbox_.RunProgram({"unshare", "-rn", "true"}).status != 0) {
    GTEST_SKIP() << "unshare -rn is not permitted here";
  }
  RunResult run = sandbox_.RunProgram(
      {"unshare", "-rn", QovBinary(), "uploads", "pastebin", "--server", ""}, "data");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out,
              StartsWith("Error connecting to termbin:  dial tcp: lookup termbin.com:9999: "));
}

TEST_F(PastebinTest, HelpNamesTheConfiguredServer) {
  WriteUploadsSettings(sandbox_, {{"pastebinUrl", "https://paste.example/new"}});
  RunResult run = sandbox_.Run({"uploads", "pastebin", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("The server to upload to (default: https://paste.example/new)"));
  EXPECT_THAT(run.out, HasSubstr("\"qov config set uploads pastebinUrl\" command."));
}

}  // namespace
}  // namespace qov::testing
