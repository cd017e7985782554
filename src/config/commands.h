// The config group's subcommands.
#ifndef QOV_CONFIG_COMMANDS_H_
#define QOV_CONFIG_COMMANDS_H_

#include "cli/command.h"

namespace qov::config {

void SetConfig(cli::Command& group);    // config set [group] [key] [value]
void GetConfig(cli::Command& group);    // config get [group] [key]
void UnsetConfig(cli::Command& group);  // config unset [group] [key]

}  // namespace qov::config

#endif  // QOV_CONFIG_COMMANDS_H_
