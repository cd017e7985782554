// Kernel key-retention service back end: a keyring named after the service inside the user
// keyring, one "user" key per item. Works without a desktop session, but is emptied at reboot.
#ifndef QOV_PLATFORM_SECRET_KERNEL_KEYRING_H_
#define QOV_PLATFORM_SECRET_KERNEL_KEYRING_H_

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "platform/secret/secret_store.h"

namespace qov::platform::secret {

// Largest payload of a "user" key.
inline constexpr std::size_t kKernelKeyMaxData = 32767;

// libkeyutils is opened with dlopen on the first call; `library` names another for tests.
inline constexpr char kLibKeyutilsSoname[] = "libkeyutils.so.1";

std::expected<std::unique_ptr<SecretStore>, std::string> OpenKernelKeyring(
    const std::string& service_name, const char* library = kLibKeyutilsSoname);

}  // namespace qov::platform::secret

#endif  // QOV_PLATFORM_SECRET_KERNEL_KEYRING_H_
