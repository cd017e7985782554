// The root command `qov`, its ten groups, and the run.
#ifndef QOV_CMD_ROOT_H_
#define QOV_CMD_ROOT_H_

#include <vector>

#include "cmd/utils/command_group.h"

namespace qov::cmd {

// The ten groups in registration order.
std::vector<CommandGroup> Groups();

// The root command's own fields: its word, aliases, help and version.
void DescribeRoot(cli::Command& root);

// Adds the groups, in order, and the hidden man page command to the root.
void RegisterGroups(cli::Command& root);

// The whole run: builds the tree, loads the configuration, runs one command. Returns the status
// the process should end with (commands may end it earlier themselves).
int Execute(int argc, char** argv);

}  // namespace qov::cmd

#endif  // QOV_CMD_ROOT_H_
