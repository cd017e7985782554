#include "cmd/utils/command_group.h"

namespace qov::cmd {

void CommandGroup::Register(cli::Command& root) {
  registered_ = root.AddCommand(std::move(Command));
  RegisterChildren();
}

void CommandGroup::RegisterChildren() {
  for (const Builder& build : Children) build(*registered_);
}

}  // namespace qov::cmd
