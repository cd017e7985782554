// The installers whose steps take no words.
#ifndef QOV_CMD_COMMANDS_INSTALL_IGNORED_WORDS_H_
#define QOV_CMD_COMMANDS_INSTALL_IGNORED_WORDS_H_

#include "cli/command.h"

namespace qov::cmd::install {

// Tells on standard error that the words given to the command are left out; nothing when there
// are none. The run goes on.
void WarnOfIgnoredWords(const cli::Command& command, const cli::Args& words);

}  // namespace qov::cmd::install

#endif  // QOV_CMD_COMMANDS_INSTALL_IGNORED_WORDS_H_
