/*
 * Creates the empty uploads group command; its subcommands are added by builders registered with
 * it elsewhere.
 */
#include "cmd/commands/uploads/uploads.h"

#include "cmd/utils/command_group.h"

namespace qov::cmd::uploads {

std::unique_ptr<cli::Command> NewUploadsGroup() {
  return NewGroupCommand("uploads", {"upload", "u"},
                         "Upload files and/or data to various services");
}

}  // namespace qov::cmd::uploads
