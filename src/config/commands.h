// The config group's subcommands.
#ifndef QOV_CONFIG_COMMANDS_H_
#define QOV_CONFIG_COMMANDS_H_

#include "cli/command.h"

namespace qov::config {

struct Config;

// The configuration, for a command whose output is the configuration itself (`config get`,
// `alias list`). After a failed load, whose logger line was printed at start, the run ends
// there with status 1: the empty record would read as the user's settings.
const Config& ConfigToShow(const cli::Command& command);

void SetConfig(cli::Command& group);    // config set [group] [key] [value]
void GetConfig(cli::Command& group);    // config get [group] [key]
void UnsetConfig(cli::Command& group);  // config unset [group] [key]

}  // namespace qov::config

#endif  // QOV_CONFIG_COMMANDS_H_
