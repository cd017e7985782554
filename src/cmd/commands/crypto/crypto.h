// The crypto group: certificate conversions.
#ifndef QOV_CMD_COMMANDS_CRYPTO_CRYPTO_H_
#define QOV_CMD_COMMANDS_CRYPTO_CRYPTO_H_

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace qov::cmd::crypto {

std::unique_ptr<cli::Command> NewCryptoGroup();

void PfxToPem(cli::Command& group);

// The path the PEM files of a bundle start with: the bundle's path without a trailing ".pfx",
// then without a trailing ".p12" (both case-sensitive), lexically cleaned.
std::string PemOutputBase(std::string_view bundle_path);

}  // namespace qov::cmd::crypto

#endif  // QOV_CMD_COMMANDS_CRYPTO_CRYPTO_H_
