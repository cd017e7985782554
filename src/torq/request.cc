/*
 * Builds an HTTP request through chained With calls and sends it. The builder calls return no
 * errors; they collect them in errs_, and Execute reports them through Validate before anything is
 * sent. Execute then adds the query and a default User-Agent, has Prepare check the URL and
 * headers and fill an OutgoingRequest, and passes that to the client's transport. Failures from
 * there on name the method and a redacted form of the URL.
 */
#include "torq/request.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/base64.h"
#include "torq/transport.h"
#include "torq/url.h"

namespace torq {
namespace {

constexpr std::string_view kMethods[] = {kGet, kPost, kPut, kDelete, kPatch};

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so the locale plays no part; texts of
// different lengths are unequal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

// Username "a" and password "b" are joined as "a:b" and sent as "Basic YTpi".
std::optional<Error> BasicAuth::Apply(const AddHeaderFunc& add_header, const AddTransportFunc&) {
  add_header("Authorization", "Basic " + qov::platform::Base64Encode(Username + ":" + Password));
  return std::nullopt;
}

TRequest& TRequest::WithAuth(Authorization& authorization) {
  // Apply runs even if Prepare failed, so both errors can be recorded; either one makes Validate
  // refuse the request.
  if (auto error = authorization.Prepare()) AddError(*error);
  auto error = authorization.Apply(
      [this](const std::string& name, const std::string& value) { AddHeader(name, value); },
      [this](std::shared_ptr<Transport> transport) { AddTransport(std::move(transport)); });
  if (error) AddError(*error);
  return *this;
}

// Borrows the reader, which must live until Execute has returned. A body set earlier by
// WithByteBody is released, and the length becomes unknown. On GET or DELETE the body is still
// stored, but the recorded error keeps it from being sent.
TRequest& TRequest::WithReaderBody(qov::platform::ByteSource& reader) {
  if (!BodyAccepted()) {
    AddError(
        fenk::errtools::BodyNotAcceptedError{"cannot have a body with a GET or DELETE request"});
  }
  owned_body_.reset();
  body_length_.reset();
  body_ = &reader;
  return *this;
}

TRequest& TRequest::WithReaderBody(qov::platform::ByteSource& reader, uint64_t length) {
  WithReaderBody(reader);
  // Set after the call above, which clears any length.
  body_length_ = length;
  return *this;
}

TRequest& TRequest::WithByteBody(std::string bytes) {
  // Same rule as for a streamed body: GET and DELETE carry none.
  if (!BodyAccepted()) {
    AddError(
        fenk::errtools::BodyNotAcceptedError{"cannot have a body with a GET or DELETE request"});
  }
  owned_body_ = std::make_unique<qov::platform::StringSource>(std::move(bytes));
  body_ = owned_body_.get();
  body_length_ = owned_body_->size();
  return *this;
}

TRequest& TRequest::WithHeader(const std::string& name, const std::string& value) {
  AddHeader(name, value);
  return *this;
}

// Values for a repeated name add up, whereas AddHeader replaces the earlier value.
TRequest& TRequest::WithQuery(const std::string& name, const std::string& value) {
  if (!query_) query_.emplace();
  (*query_)[name].push_back(value);
  return *this;
}

TRequest& TRequest::WithClient(Client client) {
  client_ = std::move(client);
  return *this;
}

TRequest& TRequest::WithUploadProgress(ProgressFunc progress) {
  progress_ = std::move(progress);
  return *this;
}

TRequest& TRequest::WithDeadline(std::chrono::milliseconds deadline) {
  deadline_ = deadline;
  return *this;
}

std::optional<Error> TRequest::Validate() const {
  if (!errs_.empty()) return fenk::errtools::MultipleErrors{errs_};
  // The empty test comes first so that Url[0] is read only when there is a character; a URL that
  // is nothing but a query counts as empty too.
  if (Url.empty() || Url[0] == '?') return fenk::errtools::InvalidFieldError{"url cannot be empty"};
  if (std::ranges::find(kMethods, Method) == std::end(kMethods)) {
    return fenk::errtools::InvalidFieldError{
        "method must be one of GET, POST, PUT, DELETE, or PATCH"};
  }
  return std::nullopt;
}

std::expected<TResponse, Error> TRequest::Execute() {
  if (auto error = Validate()) return std::unexpected(*error);
  if (query_ && !query_->empty()) {
    Url += Url.find('?') != std::string::npos ? "&" : "?";
    Url += EncodeQuery(*query_);
  }
  // Names are still as the caller wrote them, since Prepare makes them canonical later, so case
  // must be ignored here.
  bool has_agent = headers_ && std::ranges::any_of(*headers_, [](const auto& header) {
                     return EqualsIgnoringCase(header.first, "user-agent");
                   });
  // After this headers_ holds at least one entry, which Prepare relies on when it dereferences it
  // without a check.
  if (!has_agent) AddHeader("User-Agent", std::string(kDefaultUserAgent));

  auto outgoing = Prepare();
  if (!outgoing) return std::unexpected(outgoing.error());
  // Also covers a client that was given without a transport.
  if (!client_ || !client_->transport) AddTransport(DefaultTransport());
  auto response = client_->transport->RoundTrip(*outgoing);
  if (!response) {
    return std::unexpected(
        Error::New(Method + " \"" + display_url_ + "\": " + response.error().Text()));
  }
  return response;
}

bool TRequest::BodyAccepted() const { return Method != kGet && Method != kDelete; }

void TRequest::AddError(Error error) { errs_.push_back(std::move(error)); }

void TRequest::AddHeader(const std::string& name, const std::string& value) {
  if (!headers_) headers_.emplace();
  (*headers_)[name] = value;
}

void TRequest::AddTransport(std::shared_ptr<Transport> transport) {
  if (!client_) client_.emplace();
  client_->transport = std::move(transport);
}

std::expected<OutgoingRequest, Error> TRequest::Prepare() {
  auto url = ParseUrl(Url);
  if (!url) return std::unexpected(url.error());
  OutgoingRequest out;
  out.method = Method;
  out.url = url->String();
  // Set before the first use of fail, which puts it in its message, and kept in the member for
  // Execute's own error after the round trip.
  display_url_ = url->Redacted();
  auto fail = [&](const std::string& reason) {
    return std::unexpected(Error::New(Method + " \"" + display_url_ + "\": " + reason));
  };
  if (url->scheme != "http" && url->scheme != "https") {
    return fail("unsupported protocol scheme \"" + url->scheme + "\"");
  }
  if (!url->has_authority || url->host.empty()) return fail("no host in request URL");
  for (const auto& [name, value] : *headers_) {
    if (!ValidHeaderName(name)) return fail("invalid header field name \"" + name + "\"");
    if (!ValidHeaderValue(value)) return fail("invalid header field value for \"" + name + "\"");
    out.headers.emplace_back(CanonicalHeaderKey(name), value);
  }
  out.body = body_;
  out.body_length = body_length_;
  out.progress = progress_;
  out.deadline = deadline_;
  return out;
}

TRequest NewRequest(Method method, std::string url) {
  return TRequest(std::move(method), std::move(url));
}
TRequest PostRequest(std::string url) { return NewRequest(std::string(kPost), std::move(url)); }
TRequest PutRequest(std::string url) { return NewRequest(std::string(kPut), std::move(url)); }

// Whole seconds print without a fraction: 30000 ms gives "30 s", 2500 ms gives "2.5 s".
std::string DeadlineMessage(std::chrono::milliseconds deadline) {
  char text[32];
  if (deadline.count() % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(deadline.count() / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(deadline.count()) / 1000);
  }
  return std::string("no complete answer within the ") + text + " allowed";
}

}  // namespace torq
