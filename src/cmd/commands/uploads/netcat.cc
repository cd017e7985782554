/*
 * Sends data over a TCP connection and collects the peer's answer until it closes. Dial resolves
 * the address, tries the results in turn and hands the first connected socket to a
 * NetcatConnection, which owns and closes it. That socket is non-blocking, so WriteAll and
 * ReadUntilClosed wait in WaitFor before each transfer and go round again on EINTR or EAGAIN.
 * Failures come back as text that names the operation and the peer.
 */
#include "cmd/commands/uploads/netcat.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace qov::cmd::uploads {
namespace {

using Clock = std::chrono::steady_clock;

// strerror in the lower case the other messages use: "connection refused".
std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Waits for the events on fd; false when the time ran out.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  // Fixed once, so that a poll restarted after a signal waits only for the time left.
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, events, 0};
    // poll takes a negative timeout as no limit, so time already overrun becomes 0.
    int ready = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    // An error or hang-up on the socket also counts as ready; the caller's next call on the socket
    // then reports it.
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

std::string Numeric(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST] = "";
  char port[NI_MAXSERV] = "";
  ::getnameinfo(address, length, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
  return address->sa_family == AF_INET6 ? "[" + std::string(host) + "]:" + port
                                        : std::string(host) + ":" + port;
}

std::expected<std::pair<std::string, std::string>, std::string> SplitHostPort(
    std::string_view address) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("dial tcp: address " + std::string(address) + ": " + std::string(why));
  };
  std::string_view host;
  std::string_view port;
  if (address.starts_with('[')) {
    size_t close = address.find(']');
    if (close == std::string_view::npos) return fail("missing ']' in address");
    if (close + 1 == address.size()) return fail("missing port in address");
    if (address[close + 1] != ':') return fail("unexpected character after ']'");
    // "[::1]:9999" has close = 4: the host is the 3 characters from 1, "::1", and the port starts
    // at 6.
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
  } else {
    size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return fail("missing port in address");
    host = address.substr(0, colon);
    // Without brackets, "::1:9999" would split into "::1" and "9999", but could as well be an
    // address alone, so it is refused.
    if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
    port = address.substr(colon + 1);
  }
  return std::make_pair(std::string(host), std::string(port));
}

}  // namespace

std::expected<NetcatConnection, std::string> NetcatConnection::Dial(std::string_view address,
                                                                    const NetcatLimits& limits) {
  auto parts = SplitHostPort(address);
  if (!parts) return std::unexpected(parts.error());
  auto& [host, port] = *parts;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // An empty host, as in ":9999", is passed as null, which resolves to the loopback address.
  if (int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      rc != 0) {
    return std::unexpected("dial tcp: lookup " + host + ":" + port + ": " + ::gai_strerror(rc));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

  std::string error;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    std::string peer = Numeric(a->ai_addr, a->ai_addrlen);
    // Non-blocking mode lets connect return at once with EINPROGRESS, so that the wait below can
    // be limited.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = "dial tcp " + peer + ": socket: " + ErrnoText(errno);
      continue;
    }
    int err = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        // The limit holds for each address: with two that never respond, Dial can wait twice as
        // long.
        if (WaitFor(fd, POLLOUT, limits.connect)) {
          // A failed connect makes the socket writable too; SO_ERROR tells them apart, leaving err
          // at 0 on success.
          socklen_t length = sizeof err;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length);
        } else {
          err = ETIMEDOUT;
        }
      }
    }
    if (err == 0) return NetcatConnection(fd, std::move(peer), limits);
    ::close(fd);
    // Each failure replaces the one before, so the caller sees that of the last address tried.
    error = "dial tcp " + peer + ": connect: " + ErrnoText(err);
  }
  return std::unexpected(error);
}

// The source is left with -1, so its destructor doesn't close the descriptor that has moved here.
NetcatConnection::NetcatConnection(NetcatConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peer_(std::move(other.peer_)), limits_(other.limits_) {}

NetcatConnection::~NetcatConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> NetcatConnection::WriteAll(
    std::string_view data, const std::function<void(uint64_t)>& progress) {
  uint64_t sent = 0;
  while (sent < data.size()) {
    if (!WaitFor(fd_, POLLOUT, limits_.stall))
      return "write tcp " + peer_ + ": " + ErrnoText(ETIMEDOUT);
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that could end the process.
    ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return "write tcp " + peer_ + ": " + ErrnoText(errno);
    }
    sent += static_cast<uint64_t>(n);
    // The count starts from 0 in each call, so a caller sending in pieces adds what went before.
    if (progress) progress(sent);
  }
  return std::nullopt;
}

NetcatReply NetcatConnection::ReadUntilClosed() {
  NetcatReply reply;
  // The answer's time runs from this call, not from Dial or the last write.
  const auto deadline = Clock::now() + limits_.reply_deadline;
  char buffer[16384];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!WaitFor(fd_, POLLIN, std::min(left, limits_.stall))) {
      // Say which bound ended it: the whole answer's deadline, or the stall limit.
      reply.error = "read tcp " + peer_ + ": " +
                    (left <= limits_.stall ? torq::DeadlineMessage(limits_.reply_deadline)
                                           : ErrnoText(ETIMEDOUT));
      return reply;
    }
    size_t room = limits_.max_reply - reply.data.size();
    // One byte beyond the room reveals an answer that is too long. With a limit of 100 and 90
    // held, 11 are asked for. At exactly 100 held, 1 is still asked for, since a read of 0 bytes
    // would look like the peer's close.
    ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, room + 1), 0);
    if (n == 0) return reply;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      reply.error = "read tcp " + peer_ + ": " + ErrnoText(errno);
      return reply;
    }
    if (static_cast<size_t>(n) > room) {
      reply.data.append(buffer, room);
      reply.error = "read tcp " + peer_ + ": answer longer than " +
                    std::to_string(limits_.max_reply) + " bytes";
      return reply;
    }
    reply.data.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace qov::cmd::uploads
