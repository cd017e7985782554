// URL parsing, path joining and the escapings HTTP requests need.
#ifndef QOV_TORQ_URL_H_
#define QOV_TORQ_URL_H_

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenk/errtools/errtools.h"

namespace torq {

using fenk::errtools::Error;

// A URL split into its parts. The path is kept in its escaped form.
struct Url {
  std::string scheme;  // lower case; empty for a relative reference
  bool has_authority = false;
  std::optional<std::string> userinfo;  // as written
  std::string host;                     // host, with ":port" when given; [brackets] kept
  std::string path;                     // escaped
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  std::string String() const;
  // String() with any password in the user information replaced, for messages.
  std::string Redacted() const;
};

// Parses an absolute URL or a relative reference. Characters that may not stand in a path are
// escaped in the result; malformed escapes, hosts and ports are errors, in the form
// `parse "<text>": <reason>`.
std::expected<Url, Error> ParseUrl(std::string_view text);

// `base` with `element` added to its path as a last segment: one slash between them, dot
// segments resolved, characters that may not stand in a path escaped. `element` is taken
// literally ("%" is a percent sign, not an escape).
std::expected<std::string, Error> JoinPath(std::string_view base, std::string_view element);

// Form encoding of one name or value: a space becomes "+", bytes other than letters, digits
// and "-_.~" become %XX.
std::string QueryEscape(std::string_view text);

// "a=1&a=2&b=x+y": names in byte order, values in the order added.
std::string EncodeQuery(const std::map<std::string, std::vector<std::string>>& query);

// The canonical form of a header name: "content-type" -> "Content-Type". A name holding a
// byte that may not stand in a header name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Whether the text may stand as a header name (an HTTP token), or as a header value.
bool ValidHeaderName(std::string_view name);
bool ValidHeaderValue(std::string_view value);

}  // namespace torq

#endif  // QOV_TORQ_URL_H_
