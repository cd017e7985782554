// The answer to one HTTP request.
#ifndef QOV_TORQ_RESPONSE_H_
#define QOV_TORQ_RESPONSE_H_

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fenk/errtools/errtools.h"

namespace torq {

using fenk::errtools::Error;

// What the HTTP client received, for callers that need more than the status and headers.
struct RawResponse {
  std::string Proto;   // "HTTP/1.1"
  std::string Status;  // "404 Not Found"
  std::string Url;     // the address that answered, after redirects
  std::string body;
  std::optional<Error> body_error;  // the transfer broke off after the body had begun
};

// Movable; the body can be read once.
class TResponse {
 public:
  int StatusCode = 0;
  std::map<std::string, std::vector<std::string>> Headers;  // canonical names
  RawResponse Response;

  // The whole body. Every call after the first gets a BodyConsumedError.
  std::expected<std::string, Error> BodyBytes();
  std::expected<std::string, Error> BodyString() { return BodyBytes(); }

 private:
  bool body_read_ = false;
};

}  // namespace torq

#endif  // QOV_TORQ_RESPONSE_H_
