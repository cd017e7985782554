#include "torq/response.h"

#include <utility>

namespace torq {

std::expected<std::string, Error> TResponse::BodyBytes() {
  if (body_read_) {
    return std::unexpected(fenk::errtools::BodyConsumedError{"body has already been read"});
  }
  body_read_ = true;
  std::string body = std::exchange(Response.body, {});
  if (Response.body_error) return std::unexpected(*Response.body_error);
  return body;
}

}  // namespace torq
