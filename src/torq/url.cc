#include "torq/url.h"

#include <cstring>

namespace torq {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsUnreserved(unsigned char c) {
  return IsAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Reserved characters that keep their meaning inside a path; "?" and "#" would end it.
bool PathSafe(unsigned char c) {
  return IsUnreserved(c) || (c != 0 && std::strchr("$&+,/:;=@", c) != nullptr);
}

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHexDigits[c >> 4];
  out += kHexDigits[c & 0xf];
}

bool ValidEscapeAt(std::string_view text, size_t i) {
  return i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]);
}

// Escapes every byte that may not stand in a path. With `keep_escapes`, "%XX" sequences
// already present stay as they are (the text is a path as written in a URL).
std::string EscapePath(std::string_view text, bool keep_escapes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (PathSafe(c) || (keep_escapes && c == '%' && ValidEscapeAt(text, i))) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

// The text with the password of "scheme://user:password@host" hidden, for a URL that did not
// parse. The password may hold the characters that made it fail ("/", "?", "#"), so it runs to
// the last "@" of the text.
std::string RedactedText(std::string_view text) {
  size_t authority = text.find("//");
  if (authority == std::string_view::npos) return std::string(text);
  authority += 2;
  size_t at = text.rfind('@');
  if (at == std::string_view::npos || at < authority) return std::string(text);
  size_t colon = text.find(':', authority);
  if (colon == std::string_view::npos || colon > at) return std::string(text);
  return std::string(text.substr(0, colon + 1)) + "xxxxx" + std::string(text.substr(at));
}

Error ParseError(std::string_view text, std::string_view reason) {
  return Error::New("parse \"" + std::string(text) + "\": " + std::string(reason));
}

// The first malformed "%" escape in the text, if any, as the message names it.
std::optional<std::string> BadEscape(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && !ValidEscapeAt(text, i)) {
      return "invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"";
    }
  }
  return std::nullopt;
}

bool AllDigits(std::string_view text) {
  for (unsigned char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::string> CheckHost(std::string_view host) {
  std::string_view port;
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return "missing ']' in host";
    port = host.substr(close + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
  }
  if (!port.empty() && (port[0] != ':' || !AllDigits(port.substr(1)))) {
    return "invalid port \"" + std::string(port) + "\" after host";
  }
  for (unsigned char c : host) {
    if (!IsUnreserved(c) && std::strchr("!$&'()*+,;=:[]%", c) == nullptr) {
      return "invalid character \"" + std::string(1, static_cast<char>(c)) + "\" in host name";
    }
  }
  return BadEscape(host);
}

bool ValidUserinfo(std::string_view userinfo) {
  for (unsigned char c : userinfo) {
    if (!IsUnreserved(c) && std::strchr("!$&'()*+,;=:%@", c) == nullptr) return false;
  }
  return true;
}

// Resolves "." and ".." and collapses repeated slashes in a path that begins with "/".
std::string CleanRooted(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

bool IsTokenChar(unsigned char c) {
  return IsAlnum(c) || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// ParseUrl without the message around the reason it fails for.
std::expected<Url, std::string> Parse(std::string_view text) {
  for (unsigned char c : text) {
    if (IsControl(c)) return std::unexpected(std::string("invalid control character in URL"));
  }
  Url url;
  std::string_view rest = text;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    std::string_view fragment = rest.substr(hash + 1);
    if (auto bad = BadEscape(fragment)) return std::unexpected(*bad);
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }

  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = rest[i];
    if (c == ':') {
      if (i == 0) return std::unexpected(std::string("missing protocol scheme"));
      for (char s : rest.substr(0, i))
        url.scheme += (s >= 'A' && s <= 'Z') ? static_cast<char>(s - 'A' + 'a') : s;
      rest = rest.substr(i + 1);
      break;
    }
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool later = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(later && i > 0)) break;
  }

  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      if (!ValidUserinfo(userinfo)) {
        return std::unexpected(std::string("invalid userinfo"));
      }
      url.userinfo = std::string(userinfo);
      authority = authority.substr(at + 1);
    }
    if (auto bad = CheckHost(authority)) return std::unexpected(*bad);
    url.has_authority = true;
    url.host = std::string(authority);
  } else if (url.scheme.empty()) {
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
      return std::unexpected(std::string("first path segment in URL cannot contain colon"));
    }
  }
  if (auto bad = BadEscape(rest)) return std::unexpected(*bad);
  url.path = EscapePath(rest, true);
  return url;
}

}  // namespace

std::string Url::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (has_authority) {
    out += "//";
    if (userinfo) out += *userinfo + "@";
    out += host;
    if (!path.empty() && path[0] != '/') out += '/';
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::Redacted() const {
  Url copy = *this;
  if (copy.userinfo) {
    size_t colon = copy.userinfo->find(':');
    if (colon != std::string::npos) copy.userinfo = copy.userinfo->substr(0, colon) + ":xxxxx";
  }
  return copy.String();
}

std::expected<Url, Error> ParseUrl(std::string_view text) {
  auto url = Parse(text);
  if (url) return std::move(*url);
  // The reason may quote the password too: it is found again on the text with the password
  // hidden, which fails the same way unless the password itself was the fault.
  std::string redacted = RedactedText(text);
  if (redacted == text) return std::unexpected(ParseError(text, url.error()));
  auto again = Parse(redacted);
  return std::unexpected(ParseError(redacted, again ? "invalid userinfo" : again.error()));
}

std::expected<std::string, Error> JoinPath(std::string_view base, std::string_view element) {
  auto url = ParseUrl(base);
  if (!url) return std::unexpected(url.error());
  std::string joined = url->path + "/" + EscapePath(element, false);
  if (joined[0] == '/') {
    joined = CleanRooted(joined);
  } else {
    // A relative path stays relative, without climbing above its start.
    joined = CleanRooted("/" + joined).substr(1);
  }
  if (element.ends_with('/') && !joined.ends_with('/')) joined += '/';
  url->path = joined;
  return url->String();
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string EncodeQuery(const std::map<std::string, std::vector<std::string>>& query) {
  std::string out;
  for (const auto& [name, values] : query) {
    for (const std::string& value : values) {
      if (!out.empty()) out += '&';
      out += QueryEscape(name) + "=" + QueryEscape(value);
    }
  }
  return out;
}

std::string CanonicalHeaderKey(std::string_view name) {
  if (!ValidHeaderName(name)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    upper = c == '-';
  }
  return out;
}

bool ValidHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

bool ValidHeaderValue(std::string_view value) {
  for (unsigned char c : value) {
    if (IsControl(c) && c != '\t') return false;
  }
  return true;
}

}  // namespace torq
