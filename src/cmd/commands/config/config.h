// The config group: the settings read and changed by group and key.
#ifndef QOV_CMD_COMMANDS_CONFIG_CONFIG_H_
#define QOV_CMD_COMMANDS_CONFIG_CONFIG_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::config {

std::unique_ptr<cli::Command> NewConfigGroup();

void SetConfig(cli::Command& group);    // config set [group] [key] [value]
void GetConfig(cli::Command& group);    // config get [group] [key]
void UnsetConfig(cli::Command& group);  // config unset [group] [key]

}  // namespace qov::cmd::config

#endif  // QOV_CMD_COMMANDS_CONFIG_CONFIG_H_
