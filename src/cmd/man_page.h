// qov(1), written from the command tree so that it never drifts from it.
#ifndef QOV_CMD_MAN_PAGE_H_
#define QOV_CMD_MAN_PAGE_H_

#include <string>

#include "cli/command.h"

namespace qov::cmd {

// The manual page in roff (man macros) for the tree under `root`: every visible group and command
// with its aliases, arguments, flags and example, then files, environment, exit status and
// security.
std::string ManPage(const cli::Command& root);

// Adds the hidden command "__manpage", which prints ManPage for the whole tree. The build writes
// the installed page with it.
void AddManPageCommand(cli::Command& root);

}  // namespace qov::cmd

#endif  // QOV_CMD_MAN_PAGE_H_
