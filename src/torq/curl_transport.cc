/*
 * Carries out one HTTP exchange through libcurl's easy interface. RoundTrip gets the function
 * table, and Transfer turns the request into curl options, runs the transfer and builds the
 * response. While curl runs, the callbacks share one Exchange on Transfer's stack: they feed the
 * request body from it and gather headers and body into it. Afterwards its flags, read before
 * curl's own result code, help decide between an error, a full response and a partial response
 * that carries its failure in body_error.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "torq/curl_library.h"
#include "torq/transport.h"
#include "torq/url.h"

namespace torq {
namespace {

using internal::CurlApi;

// What the callbacks of one transfer share.
struct Exchange {
  const OutgoingRequest* request = nullptr;
  qov::platform::ByteSource* body = nullptr;
  std::optional<uint64_t> body_length;  // announced: exactly this much is sent
  uint64_t body_sent = 0;
  TResponse response;
  // Separates a failure with nothing to show, which becomes an error, from one after body data,
  // which still yields a response.
  bool body_started = false;
  bool body_too_large = false;
  // Curl learns only that reading was aborted, so the cause is kept here for Transfer to return.
  std::optional<Error> read_error;
};

std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line = TrimLine(std::string_view(data, size * count));
  RawResponse& raw = exchange->response.Response;
  if (line.starts_with("HTTP/")) {
    // A new response begins: after a redirect, or after "100 Continue".
    exchange->response.Headers.clear();
    // "HTTP/1.1 200 OK" splits into Proto "HTTP/1.1" and Status "200 OK"; with no space the whole
    // line is Proto and Status is empty.
    size_t space = line.find(' ');
    raw.Proto = std::string(line.substr(0, space));
    raw.Status = space == std::string_view::npos ? "" : std::string(TrimLine(line.substr(space)));
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    // Repeated fields add up under one canonical name. The blank line that ends the headers has no
    // colon and falls through.
    exchange->response.Headers[CanonicalHeaderKey(line.substr(0, colon))].emplace_back(
        TrimLine(line.substr(colon + 1)));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->body_started = true;
  std::string& body = exchange->response.Response.body;
  // Checked before appending, so the body never exceeds the limit; the piece that would cross it
  // is dropped whole.
  if (body.size() + size * count > kMaxResponseBody) {
    exchange->body_too_large = true;
    return 0;  // ends the transfer
  }
  body.append(data, size * count);
  return size * count;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  size_t room = size * count;
  if (exchange->body_length) {
    // Never more than announced, whatever the source has grown to since.
    room =
        static_cast<size_t>(std::min<uint64_t>(room, *exchange->body_length - exchange->body_sent));
    // Ends the body for curl. Reading on with no room would give 0 bytes, which the check below
    // takes for a source that ended early. With 10 bytes announced and 8 sent, room is at most 2,
    // and 0 once those are sent.
    if (room == 0) return 0;
  }
  auto n = exchange->body->Read(std::span<char>(buffer, room));
  if (!n) {
    exchange->read_error = Error::New(std::move(n.error()));
    return CURL_READFUNC_ABORT;
  }
  if (*n == 0 && exchange->body_length) {
    exchange->read_error =
        Error::New("request body ended after " + std::to_string(exchange->body_sent) + " of the " +
                   std::to_string(*exchange->body_length) + " bytes announced");
    return CURL_READFUNC_ABORT;
  }
  exchange->body_sent += *n;
  return *n;
}

// Curl asks for this when it must send the body again, as after a redirect that keeps the method.
// Only a return to the start is supported, and body_sent goes back to 0 with it, or OnRead would
// find nothing left to send.
int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* exchange = static_cast<Exchange*>(user);
  if (offset == 0 && origin == SEEK_SET && exchange->body->Rewind()) {
    exchange->body_sent = 0;
    return CURL_SEEKFUNC_OK;
  }
  return CURL_SEEKFUNC_CANTSEEK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
  auto* exchange = static_cast<Exchange*>(user);
  const OutgoingRequest& request = *exchange->request;
  if (request.progress) request.progress(static_cast<uint64_t>(sent));
  return 0;
}

// Compares exactly, so it relies on the names being canonical already, as TRequest::Prepare makes
// them.
bool HasHeader(const OutgoingRequest& request, std::string_view canonical_name) {
  for (const auto& header : request.headers) {
    if (header.first == canonical_name) return true;
  }
  return false;
}

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(Timeouts timeouts) : timeouts_(timeouts) {}

  std::expected<TResponse, Error> RoundTrip(const OutgoingRequest& request) override {
    auto api = internal::Curl();
    if (!api) return std::unexpected(Error::New(api.error()));
    return Transfer(**api, request);
  }

 private:
  std::expected<TResponse, Error> Transfer(const CurlApi& curl, const OutgoingRequest& request) {
    std::unique_ptr<CURL, decltype(curl.easy_cleanup)> handle(curl.easy_init(), curl.easy_cleanup);
    if (!handle) return std::unexpected(Error::New("curl_easy_init failed"));
    CURL* h = handle.get();

    qov::platform::StringSource empty("");
    Exchange exchange;
    exchange.request = &request;
    // OnRead and OnSeek use this pointer without a null check, so a request without a body gets an
    // empty source.
    exchange.body = request.body != nullptr ? request.body : &empty;
    if (request.body != nullptr) exchange.body_length = request.body_length;
    // A size of -1 tells curl that the length is not known beforehand.
    const curl_off_t length = request.body == nullptr ? 0
                              : request.body_length ? static_cast<curl_off_t>(*request.body_length)
                                                    : -1;

    std::unique_ptr<curl_slist, decltype(curl.slist_free_all)> headers(nullptr,
                                                                       curl.slist_free_all);
    auto add_header = [&](const std::string& line) {
      headers.reset(curl.slist_append(headers.release(), line.c_str()));
    };
    for (const auto& [name, value] : request.headers) {
      // "Name;" is how curl is told to send a header with an empty value.
      add_header(value.empty() ? name + ";" : name + ": " + value);
    }
    // Headers curl would add on its own: no waiting for "100 Continue", no made-up type, no
    // Accept the caller did not ask for.
    if (!HasHeader(request, "Expect")) add_header("Expect:");
    // Nothing after the colon makes curl leave its own header out, unlike the semicolon form
    // above, which sends an empty one.
    if (!HasHeader(request, "Content-Type")) add_header("Content-Type:");
    if (!HasHeader(request, "Accept")) add_header("Accept:");

    char error_buffer[CURL_ERROR_SIZE] = "";
    CURLcode setup = CURLE_OK;
    // Keeps the first failure and skips every later option, so one check after the last call is
    // enough. curl_easy_setopt is variadic, so values need the exact type curl reads: 1L rather
    // than 1, and casts to long or curl_off_t.
    auto set = [&](CURLoption option, auto value) {
      if (setup == CURLE_OK) setup = curl.easy_setopt(h, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl ignores these variables on its own; OpenSSL and most TLS clients honour them.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
      set(CURLOPT_CAINFO, file);
    }
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
      set(CURLOPT_CAPATH, dir);
    }
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts_.stall.count()));
    // The limits above cover only connecting and a stall; this one bounds the whole transfer, and
    // without it a slow but moving one may run on.
    if (request.deadline) set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline->count()));
    set(CURLOPT_HEADERFUNCTION, &OnHeader);
    set(CURLOPT_HEADERDATA, &exchange);
    set(CURLOPT_WRITEFUNCTION, &OnBody);
    set(CURLOPT_WRITEDATA, &exchange);
    if (request.progress) {
      set(CURLOPT_NOPROGRESS, 0L);
      set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
      set(CURLOPT_XFERINFODATA, &exchange);
    }

    if (request.method == "GET") {
      set(CURLOPT_HTTPGET, 1L);
    } else if (request.method == "DELETE") {
      set(CURLOPT_CUSTOMREQUEST, "DELETE");
    } else {
      set(CURLOPT_READFUNCTION, &OnRead);
      set(CURLOPT_READDATA, &exchange);
      set(CURLOPT_SEEKFUNCTION, &OnSeek);
      set(CURLOPT_SEEKDATA, &exchange);
      if (request.method == "PUT") {
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_INFILESIZE_LARGE, length);
      } else {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, length);
        // PATCH goes out as a POST with its verb replaced, so it uses the same body callbacks and
        // size.
        if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
    }
    set(CURLOPT_HTTPHEADER, headers.get());
    if (setup != CURLE_OK) return std::unexpected(Error::New(curl.easy_strerror(setup)));

    const auto started = std::chrono::steady_clock::now();
    CURLcode result = curl.easy_perform(h);
    if (exchange.read_error) return std::unexpected(*exchange.read_error);
    std::optional<Error> failure;
    // OnBody's return of 0 makes curl report a write error, so the flag is checked before the
    // result to give the real cause.
    if (exchange.body_too_large) {
      failure = Error::New("response body longer than " + std::to_string(kMaxResponseBody) +
                           " bytes; reading stopped there");
    } else if (result != CURLE_OK) {
      std::string reason = error_buffer[0] != '\0' ? error_buffer : curl.easy_strerror(result);
      // The stall and connect limits end transfers with the same code; whichever ran out came
      // near the deadline is taken for it.
      if (result == CURLE_OPERATION_TIMEDOUT && request.deadline &&
          std::chrono::steady_clock::now() - started >= *request.deadline * 9 / 10) {
        // With a deadline of 30000 ms this applies from 27000 ms on; a connect limit that ran out
        // after 10000 ms keeps curl's own reason.
        reason = DeadlineMessage(*request.deadline) + " (" + reason + ")";
      }
      failure = Error::New(reason);
      if (!exchange.body_started) return std::unexpected(*failure);
    }

    long status = 0;
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* effective_url = nullptr;
    // The string belongs to the handle, and after redirects it names the last URL.
    curl.easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective_url);
    TResponse response = std::move(exchange.response);
    response.StatusCode = static_cast<int>(status);
    if (effective_url != nullptr) response.Response.Url = effective_url;
    response.Response.body_error = failure;
    return response;
  }

  Timeouts timeouts_;
};

}  // namespace

std::shared_ptr<Transport> NewCurlTransport(Timeouts timeouts) {
  return std::make_shared<CurlTransport>(timeouts);
}

// Built on the first call and shared by all later ones; building it does not load libcurl, which
// waits for a RoundTrip.
std::shared_ptr<Transport> DefaultTransport() {
  static const std::shared_ptr<Transport> transport = NewCurlTransport();
  return transport;
}

}  // namespace torq
