// A group command under the root and the builders that add its subcommands.
#ifndef QOV_CMD_UTILS_COMMAND_GROUP_H_
#define QOV_CMD_UTILS_COMMAND_GROUP_H_

#include <functional>
#include <memory>
#include <vector>

#include "cli/command.h"

namespace qov::cmd {

using Builder = std::function<void(cli::Command& group)>;

struct CommandGroup {
  CommandGroup(std::unique_ptr<cli::Command> command, std::vector<Builder> children)
      : Command(std::move(command)), Children(std::move(children)) {}

  std::unique_ptr<cli::Command> Command;  // moved into the root by Register
  std::vector<Builder> Children;

  // Adds the group command to the root; the builders run when its subcommands are first needed.
  void Register(cli::Command& root);
};

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_COMMAND_GROUP_H_
