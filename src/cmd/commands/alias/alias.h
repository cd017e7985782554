// The alias group's subcommands.
#ifndef QOV_CMD_COMMANDS_ALIAS_ALIAS_H_
#define QOV_CMD_COMMANDS_ALIAS_ALIAS_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::alias {

std::unique_ptr<cli::Command> NewAliasGroup();

void ListAliases(cli::Command& group);  // alias list
void SetAlias(cli::Command& group);     // alias set name word...
void RemoveAlias(cli::Command& group);  // alias remove name

}  // namespace qov::cmd::alias

#endif  // QOV_CMD_COMMANDS_ALIAS_ALIAS_H_
