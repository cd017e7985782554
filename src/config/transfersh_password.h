// Where the transfer.sh password lives: in the secret store when one that persists is reachable,
// otherwise in the settings file.
#ifndef QOV_CONFIG_TRANSFERSH_PASSWORD_H_
#define QOV_CONFIG_TRANSFERSH_PASSWORD_H_

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"

namespace qov::config {

// Takes a warning of an operation that goes on regardless, as the line to show the user.
using WarningFunc = std::function<void(std::string_view)>;

// The password to use: the settings file's value when it holds one, otherwise the one kept in
// the secret store, otherwise empty. A store that cannot be read is warned about, and reads as
// no password.
std::string LoadTransfershPassword(const Config& config, const WarningFunc& warn);

// Keeps the password (an empty one removes the stored item): in the secret store, leaving the
// settings field empty; or, when no persistent store is reachable, in the settings field with a
// warning. Does not save the settings file: the caller does.
std::expected<void, std::string> StoreTransfershPassword(Config& config, std::string_view value,
                                                         const WarningFunc& warn);

// Whether a password is stored anywhere (for the masked display). Never reads the password from
// the secret store, so it never asks to unlock it.
bool HasTransfershPassword(const Config& config);

}  // namespace qov::config

#endif  // QOV_CONFIG_TRANSFERSH_PASSWORD_H_
