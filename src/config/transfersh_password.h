// Where the transfer.sh password lives: in the secret store when one that persists is reachable,
// otherwise in the settings file.
#ifndef QOV_CONFIG_TRANSFERSH_PASSWORD_H_
#define QOV_CONFIG_TRANSFERSH_PASSWORD_H_

#include <expected>
#include <string>
#include <string_view>

#include "config/config.h"

namespace qov::config {

// The password to use: the settings file's value when it holds one, otherwise the one kept in
// the secret store, otherwise empty.
std::string LoadTransfershPassword(const Config& config);

// Keeps the password (an empty one removes the stored item): in the secret store, leaving the
// settings field empty; or, when no
// persistent store is reachable, in the settings field with a warning on stderr. Does not save
// the settings file: the caller does.
std::expected<void, std::string> StoreTransfershPassword(Config& config, std::string_view value);

// Whether a password is stored anywhere (for the masked display). Never reads the password from
// the secret store, so it never asks to unlock it.
bool HasTransfershPassword(const Config& config);

}  // namespace qov::config

#endif  // QOV_CONFIG_TRANSFERSH_PASSWORD_H_
