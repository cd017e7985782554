#include "cmd/commands/kubectl/kubectl.h"

#include "cmd/utils/command_group.h"

namespace qov::cmd::kubectl {

std::unique_ptr<cli::Command> NewKubectlGroup() {
  return NewGroupCommand("kubectl [command] [flags]", {"k"}, "kubectl", "kubectl");
}

}  // namespace qov::cmd::kubectl
