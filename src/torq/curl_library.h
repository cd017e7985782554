// libcurl, opened with dlopen on first use so that runs which never touch the network do not
// pay for loading it.
#ifndef QOV_TORQ_CURL_LIBRARY_H_
#define QOV_TORQ_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <string>

namespace torq::internal {

// The libcurl functions we call. Member names differ from curl's own, which curl.h may define
// as macros.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

inline constexpr char kCurlSoname[] = "libcurl.so.4";

// Opens the library and resolves every function. The library stays loaded. Errors read
// "HTTP support needs libcurl4: <reason>".
std::expected<std::unique_ptr<CurlApi>, std::string> OpenCurl(const std::string& soname);

// The process's table, opened and globally initialised on the first call.
std::expected<const CurlApi*, std::string> Curl();

// Makes the next Curl() open `soname` instead (and forget what it had loaded).
void SetCurlSonameForTesting(std::string soname);

}  // namespace torq::internal

#endif  // QOV_TORQ_CURL_LIBRARY_H_
