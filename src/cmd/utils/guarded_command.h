// Running a command in qov's place while a guarded directory holds what it is given.
#ifndef QOV_CMD_UTILS_GUARDED_COMMAND_H_
#define QOV_CMD_UTILS_GUARDED_COMMAND_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/foreground.h"
#include "platform/guarded_dir.h"
#include "platform/process.h"

namespace qov::cmd {

// Runs argv through `child` with `options` (their watch is this function's), then removes
// `dir`, warning when that fails. Should the guardian end first (only a SIGKILL sent to it ends
// it), `dir` is removed at once, with a warning that `what` ("the files are") removed now:
// nothing would remove it were qov killed too.
platform::ProcessStatus RunThenRemove(platform::ForegroundChild& child,
                                      const std::vector<std::string>& argv,
                                      platform::GuardedDirectory& dir, std::string_view what,
                                      platform::RunOptions options = {});

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_GUARDED_COMMAND_H_
