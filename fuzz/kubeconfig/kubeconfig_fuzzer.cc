// Feeds arbitrary bytes to the kubeconfig decoder. Beyond not crashing, hanging or growing
// without bound (libFuzzer's -timeout and -rss_limit_mb), a decode must be repeatable and an
// error must never show a memory address.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/types/kubeconfig_decode.h"

namespace {

void Check(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qov::types::KubeConfig first, second;
  std::string first_error, second_error;
  bool ok = qov::types::DecodeKubeConfig(text, "config", first, first_error);
  bool again = qov::types::DecodeKubeConfig(text, "config", second, second_error);
  Check(ok == again && first_error == second_error, "decoding twice differs", first_error);
  if (!ok) {
    Check(!first_error.empty(), "a failure without a message", "");
    Check(first_error.find("<memory-") == std::string::npos &&
              first_error.find("0x") == std::string::npos,
          "a message shows an address", first_error);
    return 0;
  }
  Check(first.Contexts.size() == second.Contexts.size() &&
            first.Clusters.size() == second.Clusters.size() &&
            first.Users.size() == second.Users.size() &&
            first.CurrentContext == second.CurrentContext,
        "decoding twice differs", first.CurrentContext);
  return 0;
}
