// The kubectl group: shortcuts for everyday kubectl command lines and the two full-screen
// pickers. Each builder adds one subcommand to the group.
#ifndef QOV_CMD_COMMANDS_KUBECTL_KUBECTL_H_
#define QOV_CMD_COMMANDS_KUBECTL_KUBECTL_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::kubectl {

std::unique_ptr<cli::Command> NewKubectlGroup();

void KubectlListContexts(cli::Command& group);      // getcontexts
void KubectlSetContext(cli::Command& group);        // usecontext
void KubectlSetNamespace(cli::Command& group);      // setns
void KubectlRemoveFinalizers(cli::Command& group);  // patchfinalizezrs
void KubectlGetDecodedSecret(cli::Command& group);  // getsecret
void KubectlChooseContext(cli::Command& group);     // context
void KubectlChooseNamespace(cli::Command& group);   // namespace
void KubectlShell(cli::Command& group);             // shell

}  // namespace qov::cmd::kubectl

#endif  // QOV_CMD_COMMANDS_KUBECTL_KUBECTL_H_
