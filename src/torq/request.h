// torq: build one HTTP request through chained calls, check it, send it.
//
//   torq::BasicAuth auth(user, password);
//   auto response = torq::PutRequest(url).WithAuth(auth).WithReaderBody(file).Execute();
#ifndef QOV_TORQ_REQUEST_H_
#define QOV_TORQ_REQUEST_H_

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenk/errtools/errtools.h"
#include "platform/byte_source.h"
#include "torq/response.h"
#include "torq/transport.h"

namespace torq {

using fenk::errtools::Error;

// The request method as sent. Validate accepts the five values below, exactly as written.
using Method = std::string;
inline constexpr std::string_view kGet = "GET";
inline constexpr std::string_view kPost = "POST";
inline constexpr std::string_view kPut = "PUT";
inline constexpr std::string_view kDelete = "DELETE";
inline constexpr std::string_view kPatch = "PATCH";

// Sent when the caller set no user agent of its own.
inline constexpr std::string_view kDefaultUserAgent = "Norvik TORQ/1.0";

using AddHeaderFunc = std::function<void(const std::string& name, const std::string& value)>;
using AddTransportFunc = std::function<void(std::shared_ptr<Transport> transport)>;

// An authorization scheme. WithAuth calls Prepare, then Apply.
class Authorization {
 public:
  virtual ~Authorization() = default;
  // Adds what the scheme needs to the request: headers, or a transport of its own.
  virtual std::optional<Error> Apply(const AddHeaderFunc& add_header,
                                     const AddTransportFunc& add_transport) = 0;
  virtual std::optional<Error> Prepare() = 0;
};

// "Authorization: Basic base64(Username:Password)", sent whatever the credentials are.
class BasicAuth : public Authorization {
 public:
  BasicAuth(std::string username, std::string password)
      : Username(std::move(username)), Password(std::move(password)) {}

  std::optional<Error> Apply(const AddHeaderFunc& add_header,
                             const AddTransportFunc& add_transport) override;
  std::optional<Error> Prepare() override { return std::nullopt; }

  std::string Username;
  std::string Password;
};

// What sends the requests; the default transport when none is set.
struct Client {
  std::shared_ptr<Transport> transport;
};

// One request, built, validated and executed once. Movable, not copyable. Problems met while
// building are collected and reported together by Validate and Execute.
class TRequest {
 public:
  TRequest(torq::Method method, std::string url) : Url(std::move(url)), Method(std::move(method)) {}
  TRequest(TRequest&&) = default;
  TRequest& operator=(TRequest&&) = default;

  std::string Url;
  torq::Method Method;

  // Prepares and applies the scheme, keeping what either reports.
  TRequest& WithAuth(Authorization& authorization);
  // Streams the source as the body, in chunks of unannounced length. Not for GET or DELETE.
  // The source must outlive Execute.
  TRequest& WithReaderBody(qov::platform::ByteSource& reader);
  // The same with the length announced: exactly `length` bytes of the source are sent, and a
  // source that ends before them fails the request.
  TRequest& WithReaderBody(qov::platform::ByteSource& reader, uint64_t length);
  // Sends the bytes as the body with their length announced. Not for GET or DELETE.
  TRequest& WithByteBody(std::string bytes);
  // Sets a header, replacing a value set before under exactly the same name.
  TRequest& WithHeader(const std::string& name, const std::string& value);
  // Adds a query parameter; Execute appends them to Url.
  TRequest& WithQuery(const std::string& name, const std::string& value);
  TRequest& WithClient(Client client);
  // Called as body bytes go out.
  TRequest& WithUploadProgress(ProgressFunc progress);
  // Gives up on the whole exchange, sending and answer, after this time.
  TRequest& WithDeadline(std::chrono::milliseconds deadline);

  // The first problem of: the collected ones (as one MultipleErrors), an empty URL, an unknown
  // method.
  std::optional<Error> Validate() const;

  // Validates, then sends. Every status code counts as an answer. Errors of sending read
  // `<METHOD> "<url>": <reason>`.
  std::expected<TResponse, Error> Execute();

 private:
  bool BodyAccepted() const;
  void AddError(Error error);
  void AddHeader(const std::string& name, const std::string& value);
  void AddTransport(std::shared_ptr<Transport> transport);
  std::expected<OutgoingRequest, Error> Prepare();

  std::optional<Client> client_;
  std::optional<std::map<std::string, std::string>> headers_;
  std::optional<std::map<std::string, std::vector<std::string>>> query_;
  qov::platform::ByteSource* body_ = nullptr;
  std::unique_ptr<qov::platform::StringSource> owned_body_;
  std::optional<uint64_t> body_length_;
  ProgressFunc progress_;
  std::optional<std::chrono::milliseconds> deadline_;
  std::vector<Error> errs_;
  std::string display_url_;  // Url as errors show it: any password hidden
};

TRequest NewRequest(Method method, std::string url);
TRequest PostRequest(std::string url);
TRequest PutRequest(std::string url);

}  // namespace torq

#endif  // QOV_TORQ_REQUEST_H_
