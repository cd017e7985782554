/*
 * Builds requests with the torq builder, executes them against test HTTP servers, and compares
 * what the server recorded with what the caller got back. Validation problems are expected to stop
 * a request before anything is sent, and transport problems to come back from Execute with the
 * method and URL in front. Limits and breaks that strike after the answer has begun appear only
 * when the body is read, which works once per response. The last groups cover certificate checks
 * and loading libcurl at run time. Environment variables and the library name are changed per test
 * and put back afterwards.
 */
#include "torq/request.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>

#include "testing/http_test_server.h"
#include "testing/sandbox.h"
#include "torq/curl_library.h"

namespace torq {
namespace {

using ::qov::platform::FdSource;
using ::qov::platform::StringSource;
using ::qov::testing::HttpTestServer;
using ::qov::testing::RecordedRequest;
using ::qov::testing::Reply;
using ::qov::testing::ScopedEnv;
using ::qov::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Builder problems are collected in a list, hence the count and the closing line break. The URL
// and method checks below report one bare error instead.
constexpr char kBodyRefused[] =
    "error(s) occured (1): \r\nbody not accepted: cannot have a body with a GET or DELETE "
    "request\r\n";
constexpr char kUrlEmpty[] = "invalid field: url cannot be empty";
constexpr char kBadMethod[] =
    "invalid field: method must be one of GET, POST, PUT, DELETE, or PATCH";

// Short waits, so that tests of servers that never answer end soon.
Client QuickClient() { return Client{NewCurlTransport({.connect = 2000ms, .stall = 1s})}; }

// The generator is seeded with the size, so a given size yields the same bytes on every run and a
// failure can be repeated.
std::string RandomBytes(size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size));
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(generator());
  return data;
}

TEST(ValidateTest, RefusedRequestsSendNothing) {
  HttpTestServer server;
  StringSource body("x");
  struct Case {
    std::string name;
    std::function<TRequest()> make;
    std::string error;
  };
  const std::string url = server.Url("/x");
  // A body refused by the builder is reported ahead of the empty URL, so the third case expects
  // the body error alone. "?x=1" counts as empty because nothing stands before the query. Methods
  // must match exactly: neither "put" nor the prefix "POS" passes.
  const Case cases[] = {
      {"GET with a reader body",
       [&] { return std::move(NewRequest("GET", url).WithReaderBody(body)); }, kBodyRefused},
      {"DELETE with a byte body",
       [&] { return std::move(NewRequest("DELETE", url).WithByteBody("x")); }, kBodyRefused},
      {"collected errors before the URL",
       [&] { return std::move(NewRequest("GET", "").WithReaderBody(body)); }, kBodyRefused},
      {"empty URL", [] { return PostRequest(""); }, kUrlEmpty},
      {"URL of a query only", [] { return PostRequest("?x=1"); }, kUrlEmpty},
      {"lower-case method", [&] { return NewRequest("put", url); }, kBadMethod},
      {"part of a method", [&] { return NewRequest("POS", url); }, kBadMethod},
      {"empty method", [&] { return NewRequest("", url); }, kBadMethod},
  };
  for (const Case& c : cases) {
    // Each check gets a fresh request from make. The two results read in opposite ways: a value
    // from Validate is a problem, while a value from Execute is a response.
    auto validated = c.make().Validate();
    ASSERT_TRUE(validated) << c.name;
    EXPECT_EQ(validated->Text(), c.error) << c.name;
    auto executed = c.make().Execute();
    ASSERT_FALSE(executed) << c.name;
    EXPECT_EQ(executed.error().Text(), c.error) << c.name;
  }
  // The cases with a usable URL all point at this server, so an empty record shows that Execute
  // stopped before sending.
  EXPECT_TRUE(server.Requests().empty());
}

// Fails in both steps, to show that Apply runs after a failed Prepare and the order is kept.
class FailingAuth : public Authorization {
 public:
  std::optional<Error> Apply(const AddHeaderFunc& add_header, const AddTransportFunc&) override {
    add_header("X-Applied", "yes");
    return Error::New("apply failed");
  }
  std::optional<Error> Prepare() override { return Error::New("prepare failed"); }
};

TEST(ValidateTest, CollectsEveryBuilderProblemInOrder) {
  FailingAuth auth;
  StringSource body("x");
  // Only Validate is called on this request, so nothing needs to listen at the address.
  TRequest request = NewRequest("GET", "http://127.0.0.1:1/");
  request.WithAuth(auth).WithReaderBody(body);
  auto error = request.Validate();
  ASSERT_TRUE(error);
  // The three errors follow the builder calls: WithAuth contributes the prepare and apply
  // failures, then WithReaderBody adds the refused body.
  EXPECT_EQ(error->Text(),
            "error(s) occured (3): \r\nprepare failed\r\napply failed\r\nbody not accepted: "
            "cannot have a body with a GET or DELETE request\r\n");
}

TEST(ExecuteTest, JoinsQueryParameters) {
  HttpTestServer server;
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;
    std::string target;
  };
  // Parameters are ordered by name, so a precedes b although b was added first, while the two
  // values of a keep the order they were added in. A query already in the URL stays in front and
  // is joined with "&". A space becomes "+", reserved characters are percent-encoded, and no
  // parameters means no "?".
  const Case cases[] = {
      {"/p", {{"b", "x y"}, {"a", "1"}, {"a", "2"}}, "/p?a=1&a=2&b=x+y"},
      {"/p?k=v", {{"a", "1"}}, "/p?k=v&a=1"},
      {"/p", {{"a", "&=?"}}, "/p?a=%26%3D%3F"},
      {"/p", {}, "/p"},
  };
  for (const Case& c : cases) {
    TRequest request = NewRequest("GET", server.Url(c.path));
    for (const auto& [name, value] : c.params) request.WithQuery(name, value);
    auto response = request.Execute();
    ASSERT_TRUE(response) << response.error().Text();
    // The server is shared by the cases, so the newest record belongs to the request just made.
    EXPECT_EQ(server.Requests().back().target, c.target);
  }
}

TEST(ExecuteTest, SendsTheDefaultUserAgentUnlessOneIsSet) {
  HttpTestServer server;
  struct Case {
    std::string header;  // empty: none set
    std::string agent;
  };
  // Any letter case of the header name must replace the default agent.
  const Case cases[] = {
      {"", "Norvik TORQ/1.0"},
      {"user-agent", "mine/2"},
      {"USER-AGENT", "shouting/3"},
      {"User-Agent", "plain/4"},
  };
  for (const Case& c : cases) {
    TRequest request = NewRequest("GET", server.Url("/"));
    if (!c.header.empty()) request.WithHeader(c.header, c.agent);
    ASSERT_TRUE(request.Execute());
    const RecordedRequest received = server.Requests().back();
    // The count catches a default sent alongside the caller's value, which comparing the value
    // alone could miss.
    EXPECT_EQ(received.HeaderCount("User-Agent"), 1) << c.header;
    EXPECT_EQ(received.Header("User-Agent"), c.agent) << c.header;
  }
}

TEST(ExecuteTest, ErrorStatusIsAnAnswerAndTheBodyIsReadOnce) {
  HttpTestServer server([](const RecordedRequest&) {
    return Reply::Answer(404, "nope", {{"x-custom-THING", "v"}});
  });
  auto response = PostRequest(server.Url("/missing")).WithByteBody("data").Execute();
  // A 404 is still a complete answer, so Execute succeeds and the caller has to look at
  // StatusCode.
  ASSERT_TRUE(response) << response.error().Text();
  EXPECT_EQ(response->StatusCode, 404);
  // The server sends the name as "x-custom-THING", yet the value is found under this spelling.
  EXPECT_EQ(response->Headers["X-Custom-Thing"], std::vector<std::string>{"v"});
  EXPECT_EQ(response->Response.Proto, "HTTP/1.1");
  EXPECT_EQ(response->BodyString(), "nope");
  // BodyString and BodyBytes draw on the same body: the read above used it up, so both must now
  // fail.
  for (int i = 0; i < 2; ++i) {
    auto again = i == 0 ? response->BodyString() : response->BodyBytes();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Text(), "body already consumed: body has already been read");
  }
}

TEST(ExecuteTest, ByteBodyIsSentWithItsLength) {
  HttpTestServer server;
  // The explicit length keeps the embedded zero byte, at which a plain C string would end. The
  // literal has 15 characters and the 16th byte is its terminator, so the body is 100016 bytes
  // long.
  const std::string data = std::string("binary\0\r\n\r\ndata", 16) + RandomBytes(100000);
  uint64_t last_progress = 0;
  auto response = PostRequest(server.Url("/paste"))
                      .WithByteBody(data)
                      .WithUploadProgress([&](uint64_t sent) { last_progress = sent; })
                      .Execute();
  ASSERT_TRUE(response) << response.error().Text();
  const RecordedRequest received = server.Requests().back();
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.Header("Content-Length"), std::to_string(data.size()));
  EXPECT_FALSE(received.Header("Transfer-Encoding"));
  // libcurl by default adds a form Content-Type and an Accept header to a POST, and can add Expect
  // for larger bodies. These checks make sure none of them reaches the server unasked.
  EXPECT_FALSE(received.Header("Content-Type"));
  EXPECT_FALSE(received.Header("Expect"));
  EXPECT_FALSE(received.Header("Accept"));
  EXPECT_EQ(received.body, data);
  // Progress is a running total rather than the size of each step, so the last report equals the
  // whole body.
  EXPECT_EQ(last_progress, data.size());
}

TEST(ExecuteTest, ReaderBodyIsStreamedInChunks) {
  HttpTestServer server;
  TempDir dir;
  // Without a stated length the body goes out chunked, and that holds even for the empty file.
  for (size_t size : {size_t{0}, size_t{1}, size_t{300000}}) {
    const std::string data = RandomBytes(size);
    qov::testing::WriteFile(dir / "body", data);
    int fd = ::open((dir / "body").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FdSource reader(fd, dir / "body");
    // The body is read from the descriptor while Execute runs, so the descriptor may be closed
    // only after the call returns.
    auto response = PutRequest(server.Url("/up")).WithReaderBody(reader).Execute();
    ::close(fd);
    ASSERT_TRUE(response) << response.error().Text();
    const RecordedRequest received = server.Requests().back();
    EXPECT_EQ(received.method, "PUT");
    EXPECT_EQ(received.Header("Transfer-Encoding"), "chunked") << size;
    EXPECT_FALSE(received.Header("Content-Length")) << size;
    EXPECT_EQ(received.body, data) << size;
  }
}

TEST(ExecuteTest, ReaderBodyWithALengthSendsExactlyThatMuch) {
  HttpTestServer server;
  TempDir dir;
  const std::string data = RandomBytes(300000);
  qov::testing::WriteFile(dir / "body", data);
  // The announced length governs, not the size of the file. With 1000 announced, only the first
  // 1000 of the 300000 bytes are sent; with 300010 announced, the source runs dry 10 bytes early
  // and the request fails.
  struct Case {
    uint64_t length;
    std::string error;  // empty: sent
  } cases[] = {
      {data.size(), ""},
      {1000, ""},  // a file grown since its size was taken
      {data.size() + 10, "request body ended after 300000 of the 300010 bytes announced"},
  };
  for (const Case& c : cases) {
    // The file is opened anew for each case so that reading starts at offset 0.
    int fd = ::open((dir / "body").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FdSource reader(fd, dir / "body");
    auto response = PostRequest(server.Url("/up")).WithReaderBody(reader, c.length).Execute();
    ::close(fd);
    if (!c.error.empty()) {
      ASSERT_FALSE(response) << c.length;
      EXPECT_EQ(response.error().Text(), "POST \"" + server.Url("/up") + "\": " + c.error);
      continue;
    }
    ASSERT_TRUE(response) << response.error().Text();
    const RecordedRequest received = server.Requests().back();
    EXPECT_EQ(received.Header("Content-Length"), std::to_string(c.length));
    EXPECT_FALSE(received.Header("Transfer-Encoding"));
    // Comparing inside EXPECT_TRUE keeps up to 300000 random bytes out of the failure message.
    EXPECT_TRUE(received.body == data.substr(0, c.length)) << c.length;
  }
}

TEST(ExecuteTest, AnswersAreBoundedInSizeAndTime) {
  struct Case {
    const char* name;
    Reply reply;
    std::string error;  // the start of the body's error
  } cases[] = {
      {"endless body", Reply::Endless(200),
       "response body longer than 1048576 bytes; reading stopped there"},
      {"trickling body", Reply::Trickle(200),
       "no complete answer within the 1.5 s allowed (Operation timed out after "},
  };
  // In both cases the answer begins normally, so Execute succeeds and the limit shows up only in
  // the body read. The endless body must hit the size limit of 1048576 bytes before the 1.5 s
  // deadline; the trickling one must hit the deadline first.
  for (const Case& c : cases) {
    HttpTestServer server([&](const RecordedRequest&) { return c.reply; });
    auto response = PostRequest(server.Url("/"))
                        .WithByteBody("x")
                        .WithDeadline(std::chrono::milliseconds(1500))
                        .Execute();
    ASSERT_TRUE(response) << c.name << ": " << response.error().Text();
    auto body = response->BodyString();
    ASSERT_FALSE(body) << c.name;
    // Only the start is compared, because libcurl's timeout text goes on with measured values that
    // vary between runs.
    EXPECT_THAT(body.error().Text(), StartsWith(c.error)) << c.name;
  }
  // A deadline that runs out before the answer begins fails the request itself.
  HttpTestServer silent([](const RecordedRequest&) { return Reply::Silent(); });
  auto response = PostRequest(silent.Url("/"))
                      .WithByteBody("x")
                      .WithDeadline(std::chrono::milliseconds(500))
                      .Execute();
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Text(), HasSubstr("no complete answer within the 0.5 s allowed"));
}

TEST(ExecuteTest, BasicAuthorizationIsAlwaysSent) {
  HttpTestServer server;
  struct Case {
    std::string user, password, header;
  };
  // Empty credentials still produce a header, encoded from the lone colon that joins user and
  // password. A colon inside the password needs no escaping, since the first colon ends the user
  // name.
  const Case cases[] = {
      {"", "", "Basic Og=="},
      {"user", "p@ss:w", "Basic dXNlcjpwQHNzOnc="},
  };
  for (const Case& c : cases) {
    BasicAuth auth(c.user, c.password);
    ASSERT_TRUE(PutRequest(server.Url("/f")).WithAuth(auth).Execute());
    EXPECT_EQ(server.Requests().back().Header("Authorization"), c.header);
  }
}

TEST(ExecuteTest, RedirectResendsAFileBody) {
  // Status 307 keeps the method and the body, so the client has to repeat the PUT at the new
  // address. Whatever it had already read from the file for "/old" must be supplied again from the
  // start.
  HttpTestServer server([](const RecordedRequest& request) {
    if (request.target == "/old") return Reply::Answer(307, "", {{"Location", "/new"}});
    return Reply::Answer(200, "stored");
  });
  TempDir dir;
  const std::string data = RandomBytes(70000);
  qov::testing::WriteFile(dir / "body", data);
  int fd = ::open((dir / "body").c_str(), O_RDONLY | O_CLOEXEC);
  FdSource reader(fd, "body");
  auto response = PutRequest(server.Url("/old")).WithReaderBody(reader).Execute();
  ::close(fd);
  ASSERT_TRUE(response) << response.error().Text();
  EXPECT_EQ(response->StatusCode, 200);
  EXPECT_EQ(response->BodyString(), "stored");
  // This must be an ASSERT, because the next lines index the second record.
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].target, "/new");
  EXPECT_EQ(server.Requests()[1].body, data);
}

TEST(ExecuteTest, RequestsThatCannotBeSent) {
  const std::string closed = "127.0.0.1:" + std::to_string(qov::testing::ClosedPort());
  struct Case {
    std::string name;
    std::function<TRequest()> make;
    std::string error_start;
  };
  // Most errors start with the method and the quoted URL, in which a password appears as "xxxxx".
  // A URL that cannot be parsed starts with "parse" instead. "httpbin.local/f" has no scheme, so
  // the scheme quoted in its error is empty.
  const Case cases[] = {
      {"refused connection", [&] { return PutRequest("http://" + closed + "/x"); },
       "PUT \"http://" + closed + "/x\": Failed to connect"},
      {"password kept out of messages",
       [&] { return PutRequest("http://me:secret@" + closed + "/x"); },
       "PUT \"http://me:xxxxx@" + closed + "/x\": "},
      {"other scheme", [] { return PostRequest("ftp://127.0.0.1/x"); },
       "POST \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {"no scheme", [] { return PutRequest("httpbin.local/f"); },
       "PUT \"httpbin.local/f\": unsupported protocol scheme \"\""},
      {"no host", [] { return PostRequest("http://"); },
       "POST \"http://\": no host in request URL"},
      {"no URL", [] { return PostRequest("http://a b/"); },
       "parse \"http://a b/\": invalid character \" \" in host name"},
      {"header injection",
       [&] {
         // The CR LF would end the X-T line and turn "B: c" into a header of its own, so the value
         // must be refused.
         return std::move(NewRequest("GET", "http://" + closed).WithHeader("X-T", "a\r\nB: c"));
       },
       "GET \"http://" + closed + "\": invalid header field value for \"X-T\""},
  };
  for (const Case& c : cases) {
    auto response = c.make().Execute();
    ASSERT_FALSE(response) << c.name;
    EXPECT_THAT(response.error().Text(), StartsWith(c.error_start)) << c.name;
    // Not has no using declaration here; it is found through argument-dependent lookup, because
    // HasSubstr returns a type from the testing namespace.
    EXPECT_THAT(response.error().Text(), Not(HasSubstr("secret"))) << c.name;
  }
}

// The connection itself succeeds, so it is the 1 s stall limit of QuickClient that ends the wait,
// not the 2 s connect limit.
TEST(ExecuteTest, SilentServerIsGivenUp) {
  HttpTestServer server([](const RecordedRequest&) { return Reply::Silent(); });
  auto response =
      PostRequest(server.Url("/")).WithByteBody("x").WithClient(QuickClient()).Execute();
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Text(), HasSubstr("too slow"));
  // A single record shows that the timed-out POST was not sent again.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The status and headers arrive intact, so Execute succeeds and the break surfaces in the first
// read. That failed read still uses up the body, and the second one reports it as consumed.
TEST(ExecuteTest, BrokenBodyIsReportedWhenRead) {
  HttpTestServer server([](const RecordedRequest&) { return Reply::TruncatedBody(200, "part"); });
  auto response = PostRequest(server.Url("/")).WithClient(QuickClient()).Execute();
  ASSERT_TRUE(response) << response.error().Text();
  EXPECT_EQ(response->StatusCode, 200);
  auto body = response->BodyString();
  ASSERT_FALSE(body);
  EXPECT_THAT(body.error().Text(), Not(HasSubstr("consumed")));
  EXPECT_THAT(response->BodyString().error().Text(), HasSubstr("consumed"));
}

TEST(ExecuteTest, ProxyComesFromTheEnvironment) {
  HttpTestServer proxy;
  // The "invalid" top-level domain never resolves, so an answer can come only through the proxy.
  // Both spellings of no_proxy are cleared because either could exempt the host. libcurl itself
  // reads only the lower-case http_proxy.
  ScopedEnv http_proxy("http_proxy", proxy.Url());
  ScopedEnv no_proxy("no_proxy", std::nullopt);
  ScopedEnv upper_no_proxy("NO_PROXY", std::nullopt);
  auto response = PostRequest("http://qov-proxy-test.invalid/p").WithByteBody("x").Execute();
  ASSERT_TRUE(response) << response.error().Text();
  ASSERT_EQ(proxy.Requests().size(), 1u);
  // A proxy receives the full URL as the request target instead of just the path.
  EXPECT_EQ(proxy.Requests()[0].target, "http://qov-proxy-test.invalid/p");
}

// The certificates are made once and shared by the tests of this suite. They are created inside
// dir_, so the directory is set up first and deleted last.
class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    pki_ = new qov::testing::TestPki(qov::testing::MakeTestPki(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete pki_;
    delete dir_;
  }
  static TempDir* dir_;
  static qov::testing::TestPki* pki_;
};
TempDir* TlsTest::dir_ = nullptr;
qov::testing::TestPki* TlsTest::pki_ = nullptr;

TEST_F(TlsTest, TrustsTheCertificateFileFromTheEnvironment) {
  // With an empty handler the server gives its default answer, whose body is "ok".
  HttpTestServer server({}, pki_->server);
  ScopedEnv trust("SSL_CERT_FILE", pki_->ca_certificate);
  auto response = PostRequest(server.Url("/")).WithByteBody("x").Execute();
  ASSERT_TRUE(response) << response.error().Text();
  EXPECT_EQ(response->BodyString(), "ok");
}

TEST_F(TlsTest, RefusesServersItCannotVerify) {
  struct Case {
    std::string name;
    qov::testing::TlsFiles server;
    std::optional<std::string> trusted;  // SSL_CERT_FILE
  };
  // The first case trusts the test CA, which must not extend to a certificate that CA did not
  // sign. The second uses a properly signed certificate but leaves SSL_CERT_FILE unset, so only
  // the default trust applies.
  const Case cases[] = {
      {"self-signed", pki_->self_signed, pki_->ca_certificate},
      {"signed by a CA not trusted by default", pki_->server, std::nullopt},
  };
  for (const Case& c : cases) {
    HttpTestServer server({}, c.server);
    ScopedEnv trust("SSL_CERT_FILE", c.trusted);
    // A certificate directory inherited from the environment could otherwise change what is
    // trusted.
    ScopedEnv trust_dir("SSL_CERT_DIR", std::nullopt);
    auto response = PutRequest(server.Url("/f")).WithByteBody("secret data").Execute();
    ASSERT_FALSE(response) << c.name;
    EXPECT_THAT(response.error().Text(), HasSubstr("certificate")) << c.name;
    // Verification has to fail before the request goes out, so the server must not have seen the
    // body.
    EXPECT_TRUE(server.Requests().empty()) << c.name;
  }
}

TEST(CurlLibraryTest, LoadsTheSystemLibrary) {
  auto api = internal::OpenCurl(internal::kCurlSoname);
  ASSERT_TRUE(api) << api.error();
  EXPECT_NE((*api)->easy_setopt, nullptr);
  EXPECT_NE((*api)->slist_free_all, nullptr);
}

TEST(CurlLibraryTest, ExplainsWhatIsMissing) {
  auto missing = internal::OpenCurl("libcurl.so.404");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(),
              StartsWith("HTTP support needs libcurl4: libcurl.so.404: cannot open shared object"));
  // The C library loads without trouble but has no curl functions, so this reaches the symbol
  // lookup, whereas the case above already fails at opening the file.
  auto not_curl = internal::OpenCurl("libc.so.6");
  ASSERT_FALSE(not_curl);
  EXPECT_THAT(not_curl.error(), StartsWith("HTTP support needs libcurl4: "));
  EXPECT_THAT(not_curl.error(), HasSubstr("curl_global_init"));
}

TEST(CurlLibraryTest, RequestsWithoutTheLibraryFailClearly) {
  HttpTestServer server;
  internal::SetCurlSonameForTesting("libcurl.so.404");
  auto response = PostRequest(server.Url("/")).Execute();
  // The name is restored before the first ASSERT, since a failing ASSERT leaves the function at
  // once and later tests would keep the bad name.
  internal::SetCurlSonameForTesting(internal::kCurlSoname);
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Text(),
              StartsWith("POST \"" + server.Url("/") + "\": HTTP support needs libcurl4: "));
  // Succeeding here shows that the earlier load failure is not remembered once the name is back.
  EXPECT_TRUE(PostRequest(server.Url("/")).Execute());
}

}  // namespace
}  // namespace torq
