// Completion candidates for the kubectl group's arguments.
#ifndef QOV_CMD_COMMANDS_KUBECTL_COMPLETION_H_
#define QOV_CMD_COMMANDS_KUBECTL_COMPLETION_H_

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace qov::cmd::kubectl {

// The context names of the kubeconfig, for the first argument; none when it cannot be read.
// "-" comes first, described by the context it goes back to, when one is remembered.
std::vector<std::string> CompleteContexts(cli::Command& command, const cli::Args& args,
                                          std::string_view word);

// The namespaces kubectl lists within a short time-out, for the first argument; none when
// kubectl is missing, fails or is slow. "-" as for CompleteContexts.
std::vector<std::string> CompleteNamespaces(cli::Command& command, const cli::Args& args,
                                            std::string_view word);

// For kubectl shell: the contexts as kubectl lists them from every file of KUBECONFIG, for the
// first argument only (the words after it are a command's).
std::vector<std::string> CompleteShellContexts(cli::Command& command, const cli::Args& args,
                                               std::string_view word);

// The namespaces of the context named by the first argument (the current one without it), as
// CompleteNamespaces lists them, without "-".
std::vector<std::string> CompleteContextNamespaces(cli::Command& command, const cli::Args& args,
                                                   std::string_view word);

}  // namespace qov::cmd::kubectl

#endif  // QOV_CMD_COMMANDS_KUBECTL_COMPLETION_H_
