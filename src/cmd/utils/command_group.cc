/*
 * Builds group commands and the help text of their subcommands, and attaches a group to the root
 * with its builders deferred.
 */
#include "cmd/utils/command_group.h"

#include <utility>

namespace qov::cmd {

std::unique_ptr<cli::Command> NewGroupCommand(std::string use, std::vector<std::string> aliases,
                                              std::string short_help, std::string long_help) {
  auto group = std::make_unique<cli::Command>();
  group->use = std::move(use);
  group->aliases = std::move(aliases);
  group->short_help = std::move(short_help);
  group->long_help = std::move(long_help);
  return group;
}

std::string LongHelp(const cli::Command& command, std::string_view arguments,
                     std::string_view details) {
  // With "FILE" and no details this gives the short help, an empty line and "Arguments: FILE".
  std::string text = command.short_help;
  if (!arguments.empty()) text += "\n\nArguments: " + std::string(arguments);
  if (!details.empty()) text += "\n\n" + std::string(details);
  return text;
}

void CommandGroup::Register(cli::Command& root) {
  cli::Command* group = root.AddCommand(std::move(Command));
  // The builders move into the callback, so it does not depend on this CommandGroup staying alive.
  // Register can be called once.
  group->AddCommandsLater([children = std::move(Children)](cli::Command& built) {
    for (const Builder& build : children) build(built);
  });
}

}  // namespace qov::cmd
