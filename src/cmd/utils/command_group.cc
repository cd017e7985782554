#include "cmd/utils/command_group.h"

namespace qov::cmd {

void CommandGroup::Register(cli::Command& root) {
  registered_ = root.AddCommand(std::move(Command));
  RegisterChildren();
}

void CommandGroup::RegisterChildren() {
  for (const Builder& build : Children) build(*registered_);
}

const cli::Context* FindContext(const cli::Command& command) {
  for (const cli::Command* c = &command; c != nullptr; c = c->parent()) {
    if (c->context()) return c->context().get();
  }
  return nullptr;
}

}  // namespace qov::cmd
