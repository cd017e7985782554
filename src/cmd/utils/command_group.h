// A group command under the root and the builders that add its subcommands.
#ifndef QOV_CMD_UTILS_COMMAND_GROUP_H_
#define QOV_CMD_UTILS_COMMAND_GROUP_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace qov::cmd {

using Builder = std::function<void(cli::Command& group)>;

// A group command with no flags of its own: its word, aliases and help.
std::unique_ptr<cli::Command> NewGroupCommand(std::string use, std::vector<std::string> aliases,
                                              std::string short_help, std::string long_help = "");

// The long help of a subcommand whose use line is its word alone: the short help as the first
// line, so that help opens as it would without a long text, then "Arguments: " and the words it
// takes (when any), then `details` (when given) as a paragraph of its own.
std::string LongHelp(const cli::Command& command, std::string_view arguments,
                     std::string_view details = "");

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
