/*
 * Runs a small HTTP/1.1 server on loopback sockets for tests, along with helpers for making
 * certificates, finding ports and setting environment variables. The constructor listens and
 * starts an accept thread, which hands each connection to a worker thread running Serve. Serve
 * does the TLS handshake if there is one, parses one request through Connection, calls the
 * handler, records the request and then acts out the kind of reply chosen. One mutex guards the
 * recorded requests, the failure count, the worker list and the set of open descriptors. Shutdown
 * relies on a pipe whose single byte is never read, so it wakes every thread polling it.
 */
#include "testing/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <tuple>

#include "testing/sandbox.h"

namespace qov::testing {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 are made
    // unsigned first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// One accepted connection, plain or TLS, with a read buffer.
class Connection {
 public:
  // Borrows both handles: Serve creates the SSL object and releases it and the descriptor. A null
  // ssl means plain TCP.
  Connection(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

  // Appends whatever one read delivers, up to 64 KiB. An orderly close and an error both give
  // false.
  bool Fill() {
    char chunk[65536];
    ssize_t n =
        ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk) : ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }

  // Returns the line without its CRLF. Bytes read past it stay in buffer_, so a body that arrived
  // together with the headers is still there for ReadBody.
  std::optional<std::string> ReadLine() {
    size_t end;
    while ((end = buffer_.find("\r\n")) == std::string::npos) {
      if (!Fill()) return std::nullopt;
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 2);
    return line;
  }

  // Passes exactly `size` bytes to `sink`.
  bool ReadBody(uint64_t size, const std::function<void(std::string_view)>& sink) {
    while (size > 0) {
      if (buffer_.empty() && !Fill()) return false;
      // The buffer may hold more than this body, such as the next chunk's size line, so no more
      // than the remaining size is taken.
      size_t n = static_cast<size_t>(std::min<uint64_t>(size, buffer_.size()));
      // The view points into buffer_ and is valid only during the call, because the erase below
      // invalidates it.
      sink(std::string_view(buffer_).substr(0, n));
      buffer_.erase(0, n);
      size -= n;
    }
    return true;
  }

  // False once the peer is gone.
  bool Write(std::string_view data) {
    // send may accept only part of the data, so the loop goes on with the rest.
    while (!data.empty()) {
      ssize_t n = ssl_ != nullptr ? SSL_write(ssl_, data.data(), static_cast<int>(data.size()))
                                  : ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
  std::string buffer_;
};

// Reads one request; false when the connection ended before it was whole.
bool ReadRequest(Connection& connection, bool keep_body, BodyFraming framing,
                 RecordedRequest& request) {
  auto line = connection.ReadLine();
  if (!line) return false;
  size_t first = line->find(' ');
  // Without a first space, first + 1 wraps round to 0. That search is harmless, as the check below
  // rejects the line whatever it finds.
  size_t second = line->find(' ', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  request.method = line->substr(0, first);
  request.target = line->substr(first + 1, second - first - 1);
  for (;;) {
    auto header = connection.ReadLine();
    if (!header) return false;
    if (header->empty()) break;
    size_t colon = header->find(':');
    if (colon == std::string::npos) return false;
    // Drops the spaces after the colon: "Host:  a" gives "a", and "X:" gives an empty value.
    size_t value = header->find_first_not_of(' ', colon + 1);
    request.headers.emplace_back(header->substr(0, colon),
                                 value == std::string::npos ? "" : header->substr(value));
  }
  auto sink = [&](std::string_view data) {
    // body_size still counts only the earlier bytes here, which is the offset BodyChecksum needs.
    // It must be increased afterwards.
    request.body_checksum = BodyChecksum(data, request.body_size, request.body_checksum);
    request.body_size += data.size();
    if (keep_body) request.body.append(data);
  };
  auto encoding = request.Header("Transfer-Encoding");
  if (encoding && EqualsIgnoringCase(*encoding, "chunked")) {
    // Returns before Content-Length is looked at, so the recorded body stays empty with size 0.
    if (framing == BodyFraming::kLengthOnly) return true;
    for (;;) {
      auto size_line = connection.ReadLine();
      if (!size_line) return false;
      // Parsing stops at the first character that is not a hex digit, so a chunk extension is
      // ignored: "1a;x" gives 26.
      uint64_t size = std::strtoull(size_line->c_str(), nullptr, 16);
      if (size == 0) break;
      // The ReadLine consumes the CRLF that follows the chunk's data. Without it, the next size
      // line would be read as empty and end the body early.
      if (!connection.ReadBody(size, sink) || !connection.ReadLine()) return false;
    }
    for (;;) {  // trailers
      auto trailer = connection.ReadLine();
      if (!trailer) return false;
      if (trailer->empty()) break;
    }
  } else if (auto length = request.Header("Content-Length")) {
    if (!connection.ReadBody(std::strtoull(length->c_str(), nullptr, 10), sink)) return false;
  }
  return true;
}

// The length is passed separately from the body so that Serve can announce more than it sends.
std::string Respond(const Reply& reply, size_t announced_length) {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
  out += "Content-Length: " + std::to_string(announced_length) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  return out + reply.body;
}

void RunOrThrow(const std::vector<std::string>& argv, const std::string& dir) {
  std::map<std::string, std::string> env{{"PATH", SearchPath()}};
  RunResult result = RunWithEnv(argv, env, "", dir);
  if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.err);
}

}  // namespace

// Without a '?', find returns npos and substr keeps the whole target.
std::string RecordedRequest::Path() const { return target.substr(0, target.find('?')); }

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

int RecordedRequest::HeaderCount(std::string_view name) const {
  int count = 0;
  for (const auto& header : headers) count += EqualsIgnoringCase(header.first, name) ? 1 : 0;
  return count;
}

// Each byte is multiplied by its position counted from 1, and the sum wraps modulo 2^64. "ab"
// gives 1*97 + 2*98 = 293, while "ba" gives 292. Passing the previous offset and sum continues a
// body that arrives in pieces: "a" gives 97, then "b" at offset 1 adds 196, again 293.
uint64_t BodyChecksum(std::string_view data, uint64_t offset, uint64_t sum) {
  for (unsigned char c : data) sum += ++offset * c;
  return sum;
}

Reply Reply::Answer(int status, std::string body,
                    std::vector<std::pair<std::string, std::string>> headers) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers = std::move(headers);
  return reply;
}

Reply Reply::Silent() {
  Reply reply;
  reply.kind = Kind::kSilent;
  return reply;
}

Reply Reply::Endless(int status) {
  Reply reply = Answer(status, "");
  reply.kind = Kind::kEndless;
  return reply;
}

Reply Reply::Trickle(int status) {
  Reply reply = Answer(status, "");
  reply.kind = Kind::kTrickle;
  return reply;
}

Reply Reply::TruncatedBody(int status, std::string body) {
  Reply reply = Answer(status, std::move(body));
  reply.kind = Kind::kTruncatedBody;
  return reply;
}

HttpTestServer::HttpTestServer(Handler handler, std::optional<TlsFiles> tls, bool keep_bodies,
                               BodyFraming framing)
    : handler_(std::move(handler)),
      tls_(tls.has_value()),
      keep_bodies_(keep_bodies),
      framing_(framing) {
  // MSG_NOSIGNAL covers only the plain send. SSL_write goes through OpenSSL's own socket writes,
  // where a vanished client would otherwise kill the test process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  // Calling an empty std::function throws, so a default is installed and Serve can call the
  // handler unconditionally.
  if (!handler_) {
    handler_ = [](const RecordedRequest&) { return Reply::Answer(200, "ok"); };
  }
  if (tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(context, tls->certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the test server's certificate");
    }
    tls_context_ = context;
  }
  std::tie(listen_fd_, port_) = ListenOnLoopback();
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // Started last, because AcceptLoop uses the listening socket, the pipe and the TLS context at
  // once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  (void)!::write(stop_pipe_[1], "x", 1);
  // Once the acceptor has ended, workers_ can no longer grow, so it can be walked below without
  // the lock.
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Wakes workers blocked in a read, a write or a handshake, which do not watch the stop pipe.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // The mutex must be free here, since each worker takes it at the end of Serve.
  for (std::thread& worker : workers_) worker.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
  if (tls_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string HttpTestServer::Url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(path);
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int HttpTestServer::FailedHandshakes() const {
  std::lock_guard lock(mutex_);
  return failed_handshakes_;
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Inserted before the worker starts, so that Serve's erase cannot come first.
    open_fds_.insert(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpTestServer::Serve(int fd) {
  SSL* ssl = nullptr;
  bool ready = true;
  if (tls_context_ != nullptr) {
    ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      ERR_clear_error();
      std::lock_guard lock(mutex_);
      ++failed_handshakes_;
      ready = false;
    }
  }
  Connection connection(fd, ssl);
  RecordedRequest request;
  if (ready && ReadRequest(connection, keep_bodies_, framing_, request)) {
    // Runs without the lock, so a handler may call Requests(). Handlers for different connections
    // can run at the same time and must guard any state they share.
    Reply reply = handler_(request);
    {
      // Recorded before any reply is written, so a client that has its answer will find its
      // request in Requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    switch (reply.kind) {
      case Reply::Kind::kAnswer:
        connection.Write(Respond(reply, reply.body.size()));
        break;
      case Reply::Kind::kTruncatedBody:
        // A 5-byte body is announced as 105 bytes, so the client sees the connection end 100 bytes
        // short.
        connection.Write(Respond(reply, reply.body.size() + 100));
        break;
      case Reply::Kind::kEndless: {
        // No length: the body ends when the connection does.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n\r\n";
        const std::string block(65536, 'e');
        // Has no stop check of its own: it ends when a write fails, either because the client left
        // or because the destructor shut the socket down.
        for (bool open = connection.Write(head); open;) open = connection.Write(block);
        break;
      }
      case Reply::Kind::kTrickle: {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n\r\n";
        pollfd stop{stop_pipe_[0], POLLIN, 0};
        // The poll is both the 200 ms pause and the stop check: 0 means the time passed and
        // another byte is due, while anything else ends the loop.
        for (bool open = connection.Write(head); open && ::poll(&stop, 1, 200) == 0;) {
          open = connection.Write("t");
        }
        break;
      }
      case Reply::Kind::kSilent: {
        pollfd stop{stop_pipe_[0], POLLIN, 0};
        // Waits for the stop byte alone, so the connection stays open even if the client leaves. A
        // poll interrupted by a signal is retried.
        while (::poll(&stop, 1, -1) < 0) {
        }
        break;
      }
    }
  }
  if (ssl != nullptr) SSL_free(ssl);
  std::lock_guard lock(mutex_);
  // Erasing and closing happen under one lock. Otherwise the destructor could shut down a
  // descriptor number that had already been closed and reused.
  open_fds_.erase(fd);
  ::close(fd);
}

// The port is left at 0, so the kernel picks a free one at bind, and getsockname then reads back
// which. The caller owns the descriptor.
std::pair<int, int> ListenOnLoopback() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  return {fd, ntohs(address.sin_port)};
}

// Takes a free port and gives it up again. The number is not reserved after the return.
int ClosedPort() {
  auto [fd, port] = ListenOnLoopback();
  ::close(fd);
  return port;
}

// The steps depend on each other: the CA and the server's request must exist before the x509 call
// signs one with the other. File names are relative because openssl runs in `dir`, and -nodes
// leaves the keys unencrypted so the server can load them without a passphrase.
TestPki MakeTestPki(const std::string& dir) {
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:prime256v1", "-nodes"};
  auto req = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {"openssl", "req"};
    argv.insert(argv.end(), ec_key.begin(), ec_key.end());
    argv.insert(argv.end(), args.begin(), args.end());
    RunOrThrow(argv, dir);
  };
  req({"-x509", "-days", "2", "-subj", "/CN=qov test CA", "-keyout", "ca.key", "-out", "ca.pem",
       "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
       "keyUsage=critical,keyCertSign,cRLSign"});
  req({"-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr"});
  // The names go in through an extension file at signing. The address must be listed because Url()
  // points clients at 127.0.0.1.
  WriteFile(dir + "/server.ext",
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
  RunOrThrow({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"},
             dir);
  req({"-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
       "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", "self.key", "-out", "self.pem"});
  return TestPki{.ca_certificate = dir + "/ca.pem",
                 .server = {dir + "/server.pem", dir + "/server.key"},
                 .self_signed = {dir + "/self.pem", dir + "/self.key"}};
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  // Copied before the change below, which may invalidate the pointer from getenv. old_ stays empty
  // if the variable was unset, which differs from being set to an empty string.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Nested scopes for the same variable must end in reverse order to bring back the first value.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace qov::testing
