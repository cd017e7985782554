// qov uploads transfersh, run as a program against local HTTP and HTTPS servers.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/http_test_server.h"
#include "testing/pty_session.h"
#include "testing/sandbox.h"
#include "uploads/e2e_support.h"

namespace qov::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class TransfershTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_dir_ = new TempDir();
    pki_ = new TestPki(MakeTestPki(pki_dir_->path()));
  }
  static void TearDownTestSuite() {
    delete pki_;
    delete pki_dir_;
  }

  static TempDir* pki_dir_;
  static TestPki* pki_;
  Sandbox sandbox_;
};
TempDir* TransfershTest::pki_dir_ = nullptr;
TestPki* TransfershTest::pki_ = nullptr;

Handler AnswerWithTarget(int status = 200) {
  return [status](const RecordedRequest& request) {
    return Reply::Answer(status, "https://files.example" + request.target);
  };
}

TEST_F(TransfershTest, HostWithoutSchemeIsReachedOverHttps) {
  HttpTestServer server(AnswerWithTarget(), pki_->server);
  const std::string data = RandomBytes(300000);
  WriteFile(sandbox_.Path("report.txt"), data);
  WriteUploadsSettings(sandbox_, {{"transfershUrl", "127.0.0.1:" + std::to_string(server.port())}});
  sandbox_.SetEnv("SSL_CERT_FILE", pki_->ca_certificate);

  RunResult run = sandbox_.Run({"uploads", "transfersh", "report.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "Uploading file:  report.txt\nUploaded file:  https://files.example/report.txt\n");
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(server.Requests().size(), 1u);
  const RecordedRequest received = server.Requests()[0];
  EXPECT_EQ(received.method, "PUT");
  EXPECT_EQ(received.target, "/report.txt");
  EXPECT_EQ(received.Header("Transfer-Encoding"), "chunked");
  EXPECT_TRUE(received.body == data);
  // No credentials anywhere: still sent, as a lone colon.
  EXPECT_EQ(received.Header("Authorization"), "Basic Og==");
}

TEST_F(TransfershTest, SelfSignedServerIsRefused) {
  HttpTestServer server(AnswerWithTarget(), pki_->self_signed);
  WriteFile(sandbox_.Path("f.txt"), "secret data");
  sandbox_.SetEnv("SSL_CERT_FILE", pki_->ca_certificate);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  RunResult run = sandbox_.Run({"uploads", "transfersh", "--url", host, "f.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, StartsWith("Uploading file:  f.txt\nError uploading file:  PUT \"https://" +
                                  host + "/f.txt\": "));
  EXPECT_THAT(run.out, HasSubstr("certificate"));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TransfershTest, UploadNameIsJoinedToTheServerPath) {
  HttpTestServer server(AnswerWithTarget());
  std::filesystem::create_directories(sandbox_.Path("dir/sub"));
  WriteFile(sandbox_.Path("dir/sub/report.txt"), "r");
  struct Case {
    std::string url_path;
    std::string filename;  // --filename, when not empty
    std::string target;
  };
  const Case cases[] = {
      {"", "", "/report.txt"},          {"/up/", "", "/up/report.txt"},
      {"/up", "", "/up/report.txt"},    {"/up/", "new name #1.txt", "/up/new%20name%20%231.txt"},
      {"/a/b", "../c.txt", "/a/c.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"uploads", "tsh", "-t", server.Url(c.url_path),
                                      "dir/sub/report.txt"};
    if (!c.filename.empty()) words.insert(words.end(), {"--filename", c.filename});
    RunResult run = sandbox_.Run(words);
    EXPECT_EQ(run.out,
              "Uploading file:  dir/sub/report.txt\nUploaded file:  https://files.example" +
                  c.target + "\n")
        << c.url_path << " " << c.filename;
    EXPECT_EQ(server.Requests().back().target, c.target);
  }
}

TEST_F(TransfershTest, CredentialsComeFromFlagsThenSettings) {
  HttpTestServer server(AnswerWithTarget());
  WriteFile(sandbox_.Path("f.txt"), "x");
  struct Case {
    std::vector<std::string> flags;
    std::string authorization;
  };
  const Case cases[] = {
      {{}, "Basic YWxpY2U6czNjcmV0"},                 // alice:s3cret
      {{"-u", "bob", "-p", "pw"}, "Basic Ym9iOnB3"},  // bob:pw
      {{"--username", "", "--password", ""}, "Basic YWxpY2U6czNjcmV0"},
  };
  WriteUploadsSettings(sandbox_, {{"transfershUrl", server.Url()},
                                  {"transfershUsername", "alice"},
                                  {"transfershPassword", "s3cret"}});
  for (const Case& c : cases) {
    std::vector<std::string> words = {"uploads", "file", "f.txt"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    RunResult run = sandbox_.Run(words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(server.Requests().back().Header("Authorization"), c.authorization);
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("s3cret")));
  }
}

TEST_F(TransfershTest, OnlyStatus200IsSuccess) {
  for (int status : {201, 500}) {
    HttpTestServer server(AnswerWithTarget(status));
    WriteFile(sandbox_.Path("f.txt"), "x");
    RunResult run = sandbox_.Run({"uploads", "transfersh", "--url", server.Url(), "f.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Uploading file:  f.txt\nError uploading file: Code  " +
                           std::to_string(status) + "\n");
  }
}

TEST_F(TransfershTest, FailuresAreReportedOnStdoutWithStatusOne) {
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  WriteFile(sandbox_.Path("f.txt"), "x");
  std::filesystem::create_directory(sandbox_.Path("adir"));
  const std::string uploading = "Uploading file:  f.txt\n";
  struct Case {
    std::vector<std::string> words;
    std::string out_start;
    bool exact;
  };
  const Case cases[] = {
      {{"missing.txt"},
       "Error getting file info:  stat missing.txt: no such file or directory\n",
       true},
      {{"adir"}, "Error: adir is a directory", true},
      {{"f.txt"}, uploading + "Error: No transfer.sh host provided\n", true},
      {{"--url", "https://exa mple.com", "f.txt"},
       uploading +
           "Error joining URL path:  parse \"https://exa mple.com\": invalid character \" \" "
           "in host name\n",
       true},
      {{"--url", "https://me:s3cret@exa mple.com", "f.txt"},
       uploading +
           "Error joining URL path:  parse \"https://me:xxxxx@exa mple.com\": invalid character "
           "\" \" in host name\n",
       true},
      {{"--url", "https://me:pass/with/slashes@files.example", "f.txt"},
       uploading + "Error joining URL path:  parse \"https://me:xxxxx@files.example\": invalid "
                   "userinfo\n",
       true},
      {{"--url", "httpbin.invalid", "f.txt"},
       uploading + "Error uploading file:  PUT \"httpbin.invalid/f.txt\": unsupported protocol "
                   "scheme \"\"\n",
       true},
      {{"--url", "http://" + closed, "f.txt"},
       uploading + "Error uploading file:  PUT \"http://" + closed + "/f.txt\": Failed to connect",
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"uploads", "transfersh"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RunResult run = sandbox_.Run(words);
    EXPECT_EQ(run.status, 1) << c.out_start;
    if (c.exact) {
      EXPECT_EQ(run.out, c.out_start);
    } else {
      EXPECT_THAT(run.out, StartsWith(c.out_start));
    }
    EXPECT_EQ(run.err, "") << c.out_start;
  }
}

TEST_F(TransfershTest, WrongArgumentCountIsTheFrameworksError) {
  RunResult run = sandbox_.Run({"uploads", "transfersh"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("accepts 1 arg(s), received 0"));
  EXPECT_EQ(run.out, "");
}

TEST_F(TransfershTest, HelpShowsConfiguredAddressAndUserButNeverThePassword) {
  WriteUploadsSettings(sandbox_, {{"transfershUrl", "https://files.example.com"},
                                  {"transfershUsername", "alice"},
                                  {"transfershPassword", "topsecret-pw"}});
  RunResult run = sandbox_.Run({"uploads", "transfersh", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("(default \"https://files.example.com\")"));
  EXPECT_THAT(run.out, HasSubstr("(default \"alice\")"));
  EXPECT_THAT(run.out, HasSubstr("The password to use for transfer.sh"));
  EXPECT_THAT(run.out, Not(HasSubstr("topsecret")));
}

TEST_F(TransfershTest, UnreadableConfigurationLeavesEmptyDefaults) {
  WriteFile(sandbox_.home() + "/.qov/settings.yaml", "uploads: [not, a, mapping\n", 0600);
  for (const char* command : {"transfersh", "pastebin"}) {
    RunResult run = sandbox_.Run({"uploads", command, "--help"});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_THAT(run.out, HasSubstr("Usage:")) << command;
  }
  WriteFile(sandbox_.Path("f.txt"), "x");
  RunResult run = sandbox_.Run({"uploads", "transfersh", "f.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Uploading file:  f.txt\nError: No transfer.sh host provided\n");
}

TEST_F(TransfershTest, UploadStreamsInFlatMemory) {
  if (QovBinaryIsSanitized()) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
  if (!std::filesystem::exists("/usr/bin/time")) GTEST_SKIP() << "GNU time is not installed";
  // Four times the bound on the peak below: a body held whole cannot pass.
  constexpr uint64_t kSize = uint64_t{128} << 20;
  HttpTestServer server(AnswerWithTarget(), std::nullopt, /*keep_bodies=*/false);
  MakeLargeFile(sandbox_.Path("big.bin"), kSize);
  uint64_t expected = 0;
  {
    std::ifstream in(sandbox_.Path("big.bin"), std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (uint64_t offset = 0; offset < kSize; offset += chunk.size()) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      expected = BodyChecksum(chunk, offset, expected);
    }
  }
  RunResult run =
      sandbox_.RunProgram({"/usr/bin/time", "-f", "%M", "-o", sandbox_.Path("rss"), QovBinary(),
                           "uploads", "transfersh", "--url", server.Url(), "big.bin"});
  EXPECT_EQ(run.out, "Uploading file:  big.bin\nUploaded file:  https://files.example/big.bin\n");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].body_size, kSize);
  EXPECT_EQ(server.Requests()[0].body_checksum, expected);
  const long peak_kib = std::stol(ReadFileOrEmpty(sandbox_.Path("rss")));
  EXPECT_LT(peak_kib, 32 * 1024) << "peak RSS " << peak_kib << " KiB";
}

TEST_F(TransfershTest, LargeUploadShowsProgressOnlyOnATerminal) {
  HttpTestServer server(AnswerWithTarget(), std::nullopt, /*keep_bodies=*/false);
  MakeLargeFile(sandbox_.Path("big.bin"), 64 << 20);
  MakeLargeFile(sandbox_.Path("small.bin"), 1 << 20);
  auto on_terminal = [&](const std::string& file) {
    PtySession session({QovBinary(), "uploads", "transfersh", "--url", server.Url(), file},
                       sandbox_.env(), sandbox_.dir().path());
    EXPECT_EQ(session.Finish(), 0);
    return session.output();
  };

  const std::string big = on_terminal("big.bin");
  EXPECT_THAT(big, HasSubstr("Uploading: "));
  EXPECT_THAT(big, HasSubstr(" of 64.0 MiB ("));
  // The line is cleared before the result is printed.
  EXPECT_THAT(big, HasSubstr("\r\x1b[KUploaded file:  https://files.example/big.bin\r\n"));

  EXPECT_THAT(on_terminal("small.bin"), Not(HasSubstr("Uploading: ")));
  RunResult piped = sandbox_.Run({"uploads", "transfersh", "--url", server.Url(), "big.bin"});
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
}  // namespace qov::testing

namespace qov::testing {
namespace {

// --max-days and --max-downloads become the server's lifetime headers, --delete-url prints the
// address the server gives for deleting the upload; without them nothing changes.
TEST(TransfershLifetimeTest, FlagsReachTheServerAndItsDeleteAddressIsPrinted) {
  Sandbox sandbox;
  HttpTestServer server([](const RecordedRequest& request) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (request.target.starts_with("/del/")) {
      headers.emplace_back("X-Url-Delete", "https://t.example/d/" + request.target.substr(5));
    }
    return Reply::Answer(200, "https://t.example" + request.target, headers);
  });
  WriteFile(sandbox.Path("notes.txt"), "some notes\n");
  const std::string with_delete = server.Url("/del");
  const std::string without_delete = server.Url("/plain");
  struct Case {
    std::string fault;
    std::vector<std::string> flags;
    std::string url;
    std::string out;
    std::optional<std::string> max_days, max_downloads;  // headers the server must get
  } cases[] = {
      {"lifetime_headers_not_sent",
       {"--max-days", "7", "--max-downloads=1"},
       without_delete,
       "Uploading file:  notes.txt\nUploaded file:  https://t.example/plain/notes.txt\n",
       "7",
       "1"},
      {"leading_zeros_sent_as_typed",
       {"--max-days", "007"},
       without_delete,
       "Uploading file:  notes.txt\nUploaded file:  https://t.example/plain/notes.txt\n",
       "7",
       std::nullopt},
      {"headers_sent_without_flags",
       {},
       with_delete,
       "Uploading file:  notes.txt\nUploaded file:  https://t.example/del/notes.txt\n",
       std::nullopt,
       std::nullopt},
      {"delete_address_not_printed",
       {"--delete-url"},
       with_delete,
       "Uploading file:  notes.txt\nUploaded file:  https://t.example/del/notes.txt\n"
       "Delete URL:  https://t.example/d/notes.txt\n",
       std::nullopt,
       std::nullopt},
      {"missing_delete_address_printed_as_empty",
       {"--delete-url"},
       without_delete,
       "Uploading file:  notes.txt\nUploaded file:  https://t.example/plain/notes.txt\n",
       std::nullopt,
       std::nullopt},
      {"quiet_lines_not_bare",
       {"-q", "--delete-url", "--max-downloads", "3"},
       with_delete,
       "https://t.example/del/notes.txt\nhttps://t.example/d/notes.txt\n",
       std::nullopt,
       "3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"uploads", "transfersh", "-t", c.url};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    words.push_back("notes.txt");
    RunResult run = sandbox.Run(words);
    EXPECT_EQ(run.status, 0) << c.fault << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, c.out) << c.fault;
    EXPECT_EQ(run.err, "") << c.fault;
    const RecordedRequest got = server.Requests().back();
    EXPECT_EQ(got.Header("Max-Days"), c.max_days) << c.fault;
    EXPECT_EQ(got.Header("Max-Downloads"), c.max_downloads) << c.fault;
    EXPECT_EQ(got.body, "some notes\n") << c.fault;
  }

  // A value that is no positive whole number: one line, status 1, nothing sent.
  const std::size_t sent = server.Requests().size();
  for (const auto& [flag, value] : std::vector<std::pair<std::string, std::string>>{
           {"--max-days", "0"},
           {"--max-days", "abc"},
           {"--max-days", "-3"},
           {"--max-days", "+3"},
           {"--max-days", ""},
           {"--max-days", "99999999999999999999"},
           {"--max-downloads", "1.5"},
           {"--max-downloads", "2 "},
       }) {
    RunResult run =
        sandbox.Run({"uploads", "transfersh", "-t", with_delete, flag, value, "notes.txt"});
    EXPECT_EQ(run.status, 1) << flag << " " << value;
    EXPECT_EQ(run.out,
              "Error: " + flag + " takes a positive whole number, not \"" + value + "\"\n");
    EXPECT_EQ(run.err, "") << flag << " " << value;
  }
  EXPECT_EQ(server.Requests().size(), sent);
}

TEST(TransfershLifetimeTest, CompletionKnowsTheFlagsAndOffersValues) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"__complete", "uploads", "transfersh", "--max"},
       "--max-days\tAsk the server to delete the file after this many days (--max-days 7)\n"
       "--max-downloads\tAsk the server to delete the file after this many downloads "
       "(--max-downloads 1)\n"},
      {{"__complete", "uploads", "transfersh", "--del"},
       "--delete-url\tAlso print the address that deletes the file (the server's X-Url-Delete) "
       "on a second line\n"},
      {{"__complete", "uploads", "transfersh", "--max-days", ""}, "1\n7\n14\n30\n"},
      {{"__complete", "uploads", "transfersh", "--max-downloads=1"},
       "--max-downloads=1\n--max-downloads=10\n"},
  };
  for (const Case& c : cases) {
    RunResult run = sandbox.Run(c.words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.out) << c.words.back();
  }
}

}  // namespace
}  // namespace qov::testing
