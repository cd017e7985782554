// kubectl started directly, without a shell, for what the commands read from it.
#ifndef QOV_CMD_COMMANDS_KUBECTL_RUN_KUBECTL_H_
#define QOV_CMD_COMMANDS_KUBECTL_RUN_KUBECTL_H_

#include <string>
#include <vector>

#include "platform/process.h"

namespace qov::cmd::kubectl {

// Runs kubectl with `words` as they are; its standard output and error captured, never shown.
platform::ProcessResult RunKubectl(const std::vector<std::string>& words);

// kubectl printing the name of every context in the files of KUBECONFIG, one a line and exactly
// as written (get-contexts -o name would turn a tab into blanks).
platform::ProcessResult ListContexts();

}  // namespace qov::cmd::kubectl

#endif  // QOV_CMD_COMMANDS_KUBECTL_RUN_KUBECTL_H_
