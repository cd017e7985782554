// The install group: one subcommand per developer tool.
#ifndef QOV_CMD_COMMANDS_INSTALL_INSTALL_H_
#define QOV_CMD_COMMANDS_INSTALL_INSTALL_H_

#include <memory>

#include "cli/command.h"

namespace qov::cmd::install {

// The group command with its persistent --dry-run/-n and --verbose/-v flags.
std::unique_ptr<cli::Command> NewInstallGroup();

void InstallAzureCli(cli::Command& group);
void InstallGo(cli::Command& group);
void InstallHelm(cli::Command& group);
void InstallKubectl(cli::Command& group);
void InstallJupyterBashKernel(cli::Command& group);
void InstallNodejs(cli::Command& group);
void InstallAcmeShell(cli::Command& group);

}  // namespace qov::cmd::install

#endif  // QOV_CMD_COMMANDS_INSTALL_INSTALL_H_
