// Secret Service back end (GNOME Keyring, KWallet, KeePassXC) through libsecret, which is loaded
// on first use so that runs that never touch a secret do not pay for GLib.
#ifndef QOV_PLATFORM_SECRET_SECRET_SERVICE_H_
#define QOV_PLATFORM_SECRET_SECRET_SERVICE_H_

#include <expected>
#include <memory>
#include <string>

#include "platform/secret/secret_store.h"

namespace qov::platform::secret {

inline constexpr char kLibSecretSoname[] = "libsecret-1.so.0";

// Items live in the default collection, found by the attributes "service" and "key"; the
// description is kept as the attribute "description".
std::expected<std::unique_ptr<SecretStore>, std::string> OpenSecretService(
    const std::string& service_name, const char* library = kLibSecretSoname);

}  // namespace qov::platform::secret

#endif  // QOV_PLATFORM_SECRET_SECRET_SERVICE_H_
