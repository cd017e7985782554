// Pieces both upload commands use.
#ifndef QOV_CMD_COMMANDS_UPLOADS_COMMON_H_
#define QOV_CMD_COMMANDS_UPLOADS_COMMON_H_

#include <string_view>
#include <utility>

#include "cli/command.h"
#include "config/config.h"
#include "torq/response.h"

namespace qov::cmd::uploads {

// The uploads settings as the tree is being built; empty when there is no configuration.
config::UploadsSettings SettingsAtBuild(const cli::Command& group);

// "<prefix> <value>" and a line end on standard output. The prefixes end in a blank already,
// so two blanks stand before the value.
void PrintMessage(std::string_view prefix, std::string_view value);

// Prints "<prefix> <body>", or the reason the body could not be read. True when the body was
// printed.
bool PrintResponseBody(torq::TResponse& response, std::string_view prefix);

}  // namespace qov::cmd::uploads

#endif  // QOV_CMD_COMMANDS_UPLOADS_COMMON_H_
