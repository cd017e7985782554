#include "torq/curl_library.h"

#include <dlfcn.h>

#include <optional>

namespace torq::internal {
namespace {

constexpr char kMissing[] = "HTTP support needs libcurl4: ";

std::string& Soname() {
  static std::string soname = kCurlSoname;
  return soname;
}

std::optional<std::expected<std::unique_ptr<CurlApi>, std::string>>& Loaded() {
  static std::optional<std::expected<std::unique_ptr<CurlApi>, std::string>> loaded;
  return loaded;
}

template <typename F>
bool Resolve(void* handle, const char* name, F& slot, std::string& error) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    error = kMissing + std::string(dlerror());
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

std::expected<std::unique_ptr<CurlApi>, std::string> OpenCurl(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::unexpected(kMissing + std::string(dlerror()));
  auto api = std::make_unique<CurlApi>();
  std::string error;
  bool ok = Resolve(handle, "curl_global_init", api->global_init, error) &&
            Resolve(handle, "curl_easy_init", api->easy_init, error) &&
            Resolve(handle, "curl_easy_cleanup", api->easy_cleanup, error) &&
            Resolve(handle, "curl_easy_setopt", api->easy_setopt, error) &&
            Resolve(handle, "curl_easy_perform", api->easy_perform, error) &&
            Resolve(handle, "curl_easy_getinfo", api->easy_getinfo, error) &&
            Resolve(handle, "curl_easy_strerror", api->easy_strerror, error) &&
            Resolve(handle, "curl_slist_append", api->slist_append, error) &&
            Resolve(handle, "curl_slist_free_all", api->slist_free_all, error);
  if (!ok) {
    dlclose(handle);
    return std::unexpected(error);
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

void SetCurlSonameForTesting(std::string soname) {
  Soname() = std::move(soname);
  Loaded().reset();
}

}  // namespace torq::internal
