/*
 * Creates the crypto command group with three alternative names, ready for subcommands to attach.
 */
#include "cmd/commands/crypto/crypto.h"

#include "cmd/utils/command_group.h"

namespace qov::cmd::crypto {

std::unique_ptr<cli::Command> NewCryptoGroup() {
  return NewGroupCommand("crypto", {"ssl", "crypt", "tls"}, "Crypto related commands");
}

}  // namespace qov::cmd::crypto
