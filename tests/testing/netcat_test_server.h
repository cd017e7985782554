// A netcat-style paste service on 127.0.0.1 for tests: takes raw data until the client falls
// quiet or closes, answers, and closes (or, when told, keeps the connection open).
#ifndef QOV_TESTS_TESTING_NETCAT_TEST_SERVER_H_
#define QOV_TESTS_TESTING_NETCAT_TEST_SERVER_H_

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "testing/http_test_server.h"

namespace qov::testing {

class NetcatTestServer {
 public:
  struct Script {
    std::string reply;
    bool close_after_reply = true;
    // The client is taken to be done once it has sent nothing for this long.
    std::chrono::milliseconds quiet{300};
    // Above zero: the reply goes out one byte at a time, this far apart.
    std::chrono::milliseconds trickle{0};
    // Above zero: once this much has come, the connection is reset without a reply, as by a
    // service that fails midway.
    std::size_t drop_after = 0;

    static Script Answering(std::string reply, bool close_after_reply = true) {
      Script script;
      script.reply = std::move(reply);
      script.close_after_reply = close_after_reply;
      return script;
    }
  };

  explicit NetcatTestServer(Script script) : script_(std::move(script)) {
    std::tie(listen_fd_, port_) = ListenOnLoopback();
    if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    thread_ = std::thread([this] { Loop(); });
  }

  ~NetcatTestServer() {
    (void)!::write(stop_[1], "x", 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The data of each connection so far.
  std::vector<std::string> Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  // Waits for fd or the stop signal; 1: fd ready, 0: time out, -1: stopping.
  int Wait(int fd, short events, int timeout_ms) {
    pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
    int ready = ::poll(fds, 2, timeout_ms);
    if (ready > 0 && fds[1].revents != 0) return -1;
    return ready > 0 ? 1 : 0;
  }

  void Loop() {
    for (;;) {
      if (Wait(listen_fd_, POLLIN, -1) < 0) return;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      bool stopping = Serve(fd);
      ::close(fd);
      if (stopping) return;
    }
  }

  bool Serve(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
      int ready = Wait(fd, POLLIN, static_cast<int>(script_.quiet.count()));
      if (ready < 0) return true;
      if (ready == 0) break;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
      if (script_.drop_after > 0 && data.size() >= script_.drop_after) break;
    }
    {
      std::lock_guard lock(mutex_);
      received_.push_back(data);
    }
    if (script_.drop_after > 0) {
      linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      return false;
    }
    if (script_.trickle.count() > 0) {
      for (char c : script_.reply) {
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
        if (Wait(-1, 0, static_cast<int>(script_.trickle.count())) < 0) return true;
      }
    } else {
      (void)!::send(fd, script_.reply.data(), script_.reply.size(), MSG_NOSIGNAL);
    }
    if (!script_.close_after_reply) return Wait(-1, 0, -1) < 0;
    return false;
  }

  Script script_;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
};

}  // namespace qov::testing

#endif  // QOV_TESTS_TESTING_NETCAT_TEST_SERVER_H_
