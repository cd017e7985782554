// The uploads group: pastebin (HTTP POST or plain TCP) and transfer.sh (HTTP PUT).
#ifndef QOV_CMD_COMMANDS_UPLOADS_UPLOADS_H_
#define QOV_CMD_COMMANDS_UPLOADS_UPLOADS_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::uploads {

std::unique_ptr<cli::Command> NewUploadsGroup();

// Both read their defaults from the configuration while the tree is built; without one the
// defaults are empty.
void UploadPastebin(cli::Command& group);
void UploadTransfersh(cli::Command& group);

}  // namespace qov::cmd::uploads

#endif  // QOV_CMD_COMMANDS_UPLOADS_UPLOADS_H_
