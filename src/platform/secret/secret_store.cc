/*
 * Tries the back ends in a fixed order and returns the first store that opens. Errors from failed
 * attempts are gathered on the way, to end up in that store's passed_over() or, when none opens,
 * in the returned error.
 */
#include "platform/secret/secret_store.h"

#include <algorithm>

#include "platform/secret/kernel_keyring.h"
#include "platform/secret/secret_service.h"

namespace qov::platform::secret {

const char* BackendName(Backend backend) {
  switch (backend) {
    case Backend::kSecretService:
      return "Secret Service";
    case Backend::kKernelKeyring:
      return "kernel keyring";
  }
  return "unknown";
}

std::expected<std::unique_ptr<SecretStore>, std::string> Open(const StoreSettings& settings) {
  std::string failures;
  for (Backend backend : {Backend::kSecretService, Backend::kKernelKeyring}) {
    const auto& allowed = settings.allowed_backends;
    // The list only filters: {kKernelKeyring, kSecretService} still tries the Secret Service
    // first.
    if (!allowed.empty() && std::ranges::find(allowed, backend) == allowed.end()) continue;
    auto store = backend == Backend::kSecretService ? OpenSecretService(settings.service_name)
                                                    : OpenKernelKeyring(settings.service_name);
    if (store) {
      (*store)->passed_over_ = failures;
      return store;
    }
    // Only a second failure needs the separator: "A", then "A; B".
    if (!failures.empty()) failures += "; ";
    failures += store.error();
  }
  return std::unexpected("no secret store could be opened (tried " + failures + ")");
}

}  // namespace qov::platform::secret
