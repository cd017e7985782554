// The layer that sends a prepared request over the network.
#ifndef QOV_TORQ_TRANSPORT_H_
#define QOV_TORQ_TRANSPORT_H_

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fenk/errtools/errtools.h"
#include "platform/byte_source.h"
#include "torq/response.h"

namespace torq {

using fenk::errtools::Error;

// Told how many body bytes have gone out so far.
using ProgressFunc = std::function<void(uint64_t sent)>;

// A request checked and ready to go.
struct OutgoingRequest {
  std::string method;
  std::string url;                                           // absolute http or https URL
  std::vector<std::pair<std::string, std::string>> headers;  // canonical names
  qov::platform::ByteSource* body = nullptr;                 // none: an empty body
  std::optional<uint64_t> body_length;  // known length; absent: streamed in chunks
  ProgressFunc progress;
  // The whole exchange must end within this time; absent: only the stall limit applies.
  std::optional<std::chrono::milliseconds> deadline;
};

// How an exchange that ran out of its whole deadline is described, whatever the transport:
// "no complete answer within the 90 s allowed" (tenths of a second where the deadline has them).
std::string DeadlineMessage(std::chrono::milliseconds deadline);

// The most of a response body that is read: these services answer with an address, and an
// endless answer must not fill the memory.
inline constexpr uint64_t kMaxResponseBody = uint64_t{1} << 20;

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the request and receives the whole answer. Every status code is an answer; errors
  // are failures to get one.
  virtual std::expected<TResponse, Error> RoundTrip(const OutgoingRequest& request) = 0;
};

// How long the network may keep us waiting.
struct Timeouts {
  std::chrono::milliseconds connect{30000};
  // A transfer that moves no byte for this long is given up.
  std::chrono::seconds stall{60};
};

// The transport on libcurl, loaded on first use. TLS peers are always verified (trusting
// SSL_CERT_FILE and SSL_CERT_DIR when set), proxies come from the environment, up to ten
// redirects are followed, http and https only.
std::shared_ptr<Transport> NewCurlTransport(Timeouts timeouts = {});

// The one curl transport with the default time-outs.
std::shared_ptr<Transport> DefaultTransport();

}  // namespace torq

#endif  // QOV_TORQ_TRANSPORT_H_
