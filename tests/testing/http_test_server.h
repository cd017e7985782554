// An HTTP/1.1 server on 127.0.0.1 for tests, optionally over TLS, recording what it receives.
// Each connection is served on its own thread; one request per connection.
#ifndef QOV_TESTS_TESTING_HTTP_TEST_SERVER_H_
#define QOV_TESTS_TESTING_HTTP_TEST_SERVER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qov::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // with chunk framing removed; empty when the server keeps no bodies
  uint64_t body_size = 0;
  uint64_t body_checksum = 0;  // BodyChecksum of the body, computed as it arrived

  // The target without its query.
  std::string Path() const;
  // The first value of the header, compared without case; nullopt when absent.
  std::optional<std::string> Header(std::string_view name) const;
  int HeaderCount(std::string_view name) const;
};

// A position-weighted sum of the bytes: order, length and content all change it.
uint64_t BodyChecksum(std::string_view data, uint64_t offset = 0, uint64_t sum = 0);

struct Reply {
  enum class Kind {
    kAnswer,         // status, headers, body
    kSilent,         // read the request, then never answer and never close
    kTruncatedBody,  // announce more body than is sent, then close
    kEndless,        // status and headers, then body bytes for ever, as fast as they are taken
    kTrickle,        // status and headers, then one body byte every 200 ms for ever
  };
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  Kind kind = Kind::kAnswer;

  static Reply Answer(int status, std::string body,
                      std::vector<std::pair<std::string, std::string>> headers = {});
  static Reply Silent();
  static Reply TruncatedBody(int status, std::string body);
  static Reply Endless(int status);
  static Reply Trickle(int status);
};

using Handler = std::function<Reply(const RecordedRequest&)>;

// How the server finds where a request body ends.
enum class BodyFraming {
  kLengthOrChunks,
  // As a server without chunked support: only Content-Length counts, and a chunked body is
  // taken for an empty one (its chunks are left unread).
  kLengthOnly,
};

struct TlsFiles {
  std::string certificate;  // PEM chain
  std::string key;
};

class HttpTestServer {
 public:
  // Without a handler every request gets 200 "ok". With TLS files the server speaks https.
  // Without keep_bodies, bodies are only counted and checksummed.
  explicit HttpTestServer(Handler handler = {}, std::optional<TlsFiles> tls = std::nullopt,
                          bool keep_bodies = true,
                          BodyFraming framing = BodyFraming::kLengthOrChunks);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (https with TLS).
  std::string Url(std::string_view path = "") const;
  std::vector<RecordedRequest> Requests() const;
  // Connections whose TLS handshake failed.
  int FailedHandshakes() const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  bool tls_;
  bool keep_bodies_;
  BodyFraming framing_;
  void* tls_context_ = nullptr;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::set<int> open_fds_;
  std::vector<RecordedRequest> requests_;
  int failed_handshakes_ = 0;
};

// A listening TCP socket on 127.0.0.1 at a free port: the descriptor and the port.
std::pair<int, int> ListenOnLoopback();

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// Certificates made with the openssl program for the TLS tests, in `dir`.
struct TestPki {
  std::string ca_certificate;  // the test CA, to trust
  TlsFiles server;             // 127.0.0.1 and localhost, signed by the test CA
  TlsFiles self_signed;        // 127.0.0.1, signed by nobody we trust
};
TestPki MakeTestPki(const std::string& dir);

// Sets (or, with nullopt, unsets) an environment variable for the scope, restoring the earlier
// state afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_HTTP_TEST_SERVER_H_
