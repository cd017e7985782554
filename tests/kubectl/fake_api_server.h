// Test support: a small Kubernetes API server on 127.0.0.1 that serves fixed JSON documents by
// path and records every request, so that the real kubectl can talk to it.
#ifndef QOV_TESTS_KUBECTL_FAKE_API_SERVER_H_
#define QOV_TESTS_KUBECTL_FAKE_API_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qov::testing {

// Listens on a loopback port that the kernel picks and hands each accepted connection to its own
// thread, which parses HTTP/1.1 requests by hand and answers them from a table of fixed replies.
// One mutex guards that table and the request log, because the test's thread and the connection
// threads use both. An atomic flag, polled about every 100 ms, stops the accept loop and the
// connections, and the destructor joins them. Routes can be added or replaced while the server
// runs, and a later entry for the same method and path wins.
class FakeApiServer {
 public:
  struct Request {
    std::string method;
    std::string path;  // without the query
    std::string body;
  };

  FakeApiServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so bind gets port 0 and the kernel picks a free port; getsockname then writes the
    // real one back into `addr`.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    // kubectl reads these discovery documents before it can turn a word such as "secrets" into a
    // URL. They are in place before the accept thread starts.
    Serve("GET", "/api", R"({"kind":"APIVersions","versions":["v1"]})");
    Serve("GET", "/apis", R"({"kind":"APIGroupList","apiVersion":"v1","groups":[]})");
    Serve("GET", "/api/v1", R"({"kind":"APIResourceList","groupVersion":"v1","resources":[
      {"name":"namespaces","singularName":"namespace","namespaced":false,"kind":"Namespace",
       "verbs":["get","list","update"],"shortNames":["ns"]},
      {"name":"secrets","singularName":"secret","namespaced":true,"kind":"Secret",
       "verbs":["get","list","update"]},
      {"name":"configmaps","singularName":"configmap","namespaced":true,"kind":"ConfigMap",
       "verbs":["get","list","update"],"shortNames":["cm"]}]})");
    thread_ = std::thread([this] { AcceptLoop(); });
  }
  ~FakeApiServer() {
    stopping_ = true;
    // The flag is set before this, so a poll woken by the shutdown finds it. The descriptor is
    // closed only after the join, when the accept loop no longer uses it.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  FakeApiServer(const FakeApiServer&) = delete;
  FakeApiServer& operator=(const FakeApiServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Answers `method path` with 200 and the JSON body.
  void Serve(const std::string& method, const std::string& path, const std::string& json) {
    std::lock_guard lock(mutex_);
    routes_[method + " " + path] = json;
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void AcceptLoop() {
    std::vector<std::thread> connections;
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      // The timeout lets the loop notice `stopping_` even if no client connects.
      if (poll(&p, 1, 100) <= 0) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections.emplace_back([this, fd] {
        HandleConnection(fd);
        close(fd);
      });
    }
    // The connection threads use `this`, so all must end before the accept thread does, and with
    // it the destructor's join.
    for (auto& t : connections) t.join();
  }

  // Reads until `buffer` holds `n` bytes; false on end of input, error or shutdown.
  bool Fill(int fd, std::string& buffer, size_t n) {
    char chunk[65536];
    // `n` is the total wanted in `buffer`, not the number still to read. A read may bring more,
    // which stays there for the next request.
    while (buffer.size() < n) {
      pollfd p{fd, POLLIN, 0};
      int ready = poll(&p, 1, 100);
      if (stopping_) return false;
      if (ready <= 0) continue;
      ssize_t r = read(fd, chunk, sizeof chunk);
      if (r <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(r));
    }
    return true;
  }

  bool ReadLine(int fd, std::string& buffer, std::string& line) {
    size_t end;
    while ((end = buffer.find("\r\n")) == std::string::npos) {
      // Asking for one byte more than is held waits for at least one new byte.
      if (!Fill(fd, buffer, buffer.size() + 1)) return false;
    }
    line = buffer.substr(0, end);
    buffer.erase(0, end + 2);
    return true;
  }

  void HandleConnection(int fd) {
    std::string buffer;
    for (;;) {
      std::string line;
      if (!ReadLine(fd, buffer, line)) return;
      Request request;
      size_t sp1 = line.find(' ');
      size_t sp2 = line.find(' ', sp1 + 1);
      request.method = line.substr(0, sp1);
      std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
      // For "GET /api?timeout=32s HTTP/1.1" the spaces are at 3 and 20, the target is the 16
      // characters between them, and the path is "/api".
      request.path = target.substr(0, target.find('?'));
      size_t length = 0;
      bool chunked = false;
      while (ReadLine(fd, buffer, line) && !line.empty()) {
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(tolower(c));
        if (lower.starts_with("content-length:")) length = std::stoul(line.substr(15));
        if (lower.starts_with("transfer-encoding:") && lower.find("chunked") != std::string::npos) {
          chunked = true;
        }
      }
      if (chunked) {
        for (;;) {
          if (!ReadLine(fd, buffer, line)) return;
          size_t size = std::stoul(line, nullptr, 16);
          // Two more than the chunk, for its closing CRLF; the final chunk of size 0 has its CRLF
          // removed too before the loop ends.
          if (!Fill(fd, buffer, size + 2)) return;
          request.body += buffer.substr(0, size);
          buffer.erase(0, size + 2);
          if (size == 0) break;
        }
      } else {
        if (!Fill(fd, buffer, length)) return;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
      }

      std::string status = "200 OK";
      std::string body;
      {
        std::lock_guard lock(mutex_);
        // Logged before the answer is written, so a client that has its reply can count on finding
        // its request in requests().
        requests_.push_back(request);
        auto route = routes_.find(request.method + " " + request.path);
        if (route != routes_.end()) {
          body = route->second;
        } else if (request.method == "PUT") {
          body = request.body;  // a replace answers with the stored object
        } else {
          status = "404 Not Found";
          body = R"({"kind":"Status","apiVersion":"v1","status":"Failure","reason":"NotFound",)"
                 R"("message":"not found","code":404})";
        }
      }
      // The connection stays open for further requests, so Content-Length is what tells the client
      // where the body ends.
      std::string response =
          "HTTP/1.1 " + status +
          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body;
      if (write(fd, response.data(), response.size()) != static_cast<ssize_t>(response.size())) {
        return;
      }
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  std::vector<Request> requests_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_KUBECTL_FAKE_API_SERVER_H_
