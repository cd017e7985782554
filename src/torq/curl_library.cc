/*
 * Loads libcurl at run time and hands out a table of its functions. Curl() opens the library named
 * by Soname() on its first call, initialises it and keeps the outcome in Loaded(), so later calls
 * only read what is stored. Name and outcome are function-local statics, shared by the whole
 * process.
 */
#include "torq/curl_library.h"

#include <optional>

#include "platform/shared_library.h"

namespace torq::internal {
namespace {

constexpr char kMissing[] = "HTTP support needs libcurl4: ";

std::string& Soname() {
  static std::string soname = kCurlSoname;
  return soname;
}

// Empty means not tried yet; a stored error means tried and failed, so a failed load is reported
// again without another attempt.
std::optional<std::expected<std::unique_ptr<CurlApi>, std::string>>& Loaded() {
  static std::optional<std::expected<std::unique_ptr<CurlApi>, std::string>> loaded;
  return loaded;
}

}  // namespace

std::expected<std::unique_ptr<CurlApi>, std::string> OpenCurl(const std::string& soname) {
  auto library = qov::platform::SharedLibrary::Open(soname.c_str());
  if (!library) return std::unexpected(kMissing + library.error());
  auto api = std::make_unique<CurlApi>();
  library->Resolve("curl_global_init", api->global_init);
  library->Resolve("curl_easy_init", api->easy_init);
  library->Resolve("curl_easy_cleanup", api->easy_cleanup);
  library->Resolve("curl_easy_setopt", api->easy_setopt);
  library->Resolve("curl_easy_perform", api->easy_perform);
  library->Resolve("curl_easy_getinfo", api->easy_getinfo);
  library->Resolve("curl_easy_strerror", api->easy_strerror);
  library->Resolve("curl_slist_append", api->slist_append);
  library->Resolve("curl_slist_free_all", api->slist_free_all);
  if (!library->missing().empty()) {
    return std::unexpected(kMissing + soname + " lacks " + library->missing());
  }
  return api;
}

std::expected<const CurlApi*, std::string> Curl() {
  auto& loaded = Loaded();
  if (!loaded) {
    loaded = OpenCurl(Soname());
    if (*loaded && (**loaded)->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      *loaded = std::unexpected(std::string(kMissing) + "curl_global_init failed");
    }
  }
  if (!*loaded) return std::unexpected(loaded->error());
  return loaded->value().get();
}

// Clearing the stored result destroys the table, so pointers an earlier Curl() returned must not
// be used after this.
void SetCurlSonameForTesting(std::string soname) {
  Soname() = std::move(soname);
  Loaded().reset();
}

}  // namespace torq::internal
