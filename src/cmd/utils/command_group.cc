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

void CommandGroup::Register(cli::Command& root) {
  cli::Command* group = root.AddCommand(std::move(Command));
  group->AddCommandsLater([children = std::move(Children)](cli::Command& built) {
    for (const Builder& build : children) build(built);
  });
}

}  // namespace qov::cmd
