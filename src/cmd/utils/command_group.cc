#include "cmd/utils/command_group.h"

namespace qov::cmd {

void CommandGroup::Register(cli::Command& root) {
  cli::Command* group = root.AddCommand(std::move(Command));
  group->AddCommandsLater([children = std::move(Children)](cli::Command& built) {
    for (const Builder& build : children) build(built);
  });
}

}  // namespace qov::cmd
