/*
 * Builds the bare txt group; it does not call ReplaceText, which takes a group separately.
 */
#include "cmd/commands/txt/txt.h"

#include "cmd/utils/command_group.h"

namespace qov::cmd::txt {

std::unique_ptr<cli::Command> NewTxtGroup() {
  return NewGroupCommand("txt", {}, "Text related commands");
}

}  // namespace qov::cmd::txt
