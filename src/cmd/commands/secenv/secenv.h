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
// Adds "set".
void SetVar(cli::Command& group);
// Adds "unset".
void UnsetVar(cli::Command& group);
// Adds "get".
void GetVar(cli::Command& group);
// Adds "import".
void ImportEnv(cli::Command& group);
// Adds "file" with its subcommands "add", "rm" and "get".
void Files(cli::Command& group);
// Adds "show".
void ShowEnv(cli::Command& group);
// Adds "exec".
void ExecEnv(cli::Command& group);
// Adds "delete".
void DeleteEnv(cli::Command& group);

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_SECENV_H_
