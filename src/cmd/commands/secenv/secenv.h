// The secenv group: secure environments kept in the secret store.
#ifndef QOV_CMD_COMMANDS_SECENV_SECENV_H_
#define QOV_CMD_COMMANDS_SECENV_SECENV_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::secenv {

// The group command "secenv" with its persistent --env flag.
std::unique_ptr<cli::Command> NewSecenvGroup();

// Adds "init".
void Init(cli::Command& group);
// Adds "list".
void ListEnv(cli::Command& group);

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_SECENV_H_
