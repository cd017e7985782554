// A plain TCP exchange with a netcat-style paste service: send the data, read the answer until
// the service closes the connection. Every wait is bounded.
#ifndef QOV_CMD_COMMANDS_UPLOADS_NETCAT_H_
#define QOV_CMD_COMMANDS_UPLOADS_NETCAT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "torq/transport.h"

namespace qov::cmd::uploads {

struct NetcatLimits {
  std::chrono::milliseconds connect = torq::Timeouts{}.connect;
  // Giving up when the service neither takes nor sends a byte for this long.
  std::chrono::milliseconds stall = torq::Timeouts{}.stall;
  // The whole answer must arrive within this time and size.
  std::chrono::milliseconds reply_deadline = std::chrono::minutes(5);
  size_t max_reply = torq::kMaxResponseBody;
};

// What came back, and why reading stopped early, if it did.
struct NetcatReply {
  std::string data;
  std::optional<std::string> error;
};

class NetcatConnection {
 public:
  // Connects to "host:port" ("[v6]:port" for IPv6). Errors read like
  // "dial tcp 127.0.0.1:9: connect: Connection refused".
  static std::expected<NetcatConnection, std::string> Dial(std::string_view address,
                                                           const NetcatLimits& limits);

  NetcatConnection(NetcatConnection&& other) noexcept;
  NetcatConnection& operator=(NetcatConnection&&) = delete;
  ~NetcatConnection();

  // Sends all of the data, telling `progress` how much has gone. Leaves the connection open
  // for writing: these services do not expect a half-close.
  std::optional<std::string> WriteAll(std::string_view data,
                                      const std::function<void(uint64_t)>& progress = {});

  // Reads until the service closes the connection, a wait runs out or the answer grows too big.
  NetcatReply ReadUntilClosed();

 private:
  NetcatConnection(int fd, std::string peer, NetcatLimits limits)
      : fd_(fd), peer_(std::move(peer)), limits_(limits) {}

  int fd_;
  std::string peer_;  // "127.0.0.1:9999", for messages
  NetcatLimits limits_;
};

}  // namespace qov::cmd::uploads

#endif  // QOV_CMD_COMMANDS_UPLOADS_NETCAT_H_
