// The txt group: text replacement in a stream.
#ifndef QOV_CMD_COMMANDS_TXT_TXT_H_
#define QOV_CMD_COMMANDS_TXT_TXT_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::txt {

std::unique_ptr<cli::Command> NewTxtGroup();

// "replace" (alias "repl"): copies stdin or --src to stdout or --dst, replacing OLD by NEW.
void ReplaceText(cli::Command& group);

}  // namespace qov::cmd::txt

#endif  // QOV_CMD_COMMANDS_TXT_TXT_H_
