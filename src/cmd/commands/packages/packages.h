// The packages group: eight package operations run with the host's package manager.
#ifndef QOV_CMD_COMMANDS_PACKAGES_PACKAGES_H_
#define QOV_CMD_COMMANDS_PACKAGES_PACKAGES_H_

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cmd/commands/packages/operation.h"
#include "cmd/commands/packages/vendor.h"

namespace qov::cmd::packages {

// The group command with its persistent --yes/-y, --backend/-b, --dry-run/-n and --verbose/-v
// flags; --backend completes the package-manager names and "auto". Its subcommands come from
// AddAllCommands.
std::unique_ptr<cli::Command> NewPackagesGroup();

// What --backend takes: the package-manager names, then "auto".
std::vector<std::string> BackendValues();

// Adds one subcommand per row of Operations(), in order: a word naming two of them (`i`)
// selects the first, install.
void AddAllCommands(cli::Command& group);

// The run action of one operation of the table (kept by reference): resolves the package
// manager, expands the operation's template and runs it through bash, under sudo unless we are
// root (or prints it: --dry-run).
cli::RunFunc RunCommand(const Operation& operation);

// `packages which`: the package manager the commands would use, and how it was chosen.
void WhichPackageManager(cli::Command& group);

// The package manager's record as --backend names it, or as detection finds it when that is
// "auto"; each step of the choice is added to `steps` when given. The error is the message to
// end the run with.
std::expected<Vendor, std::string> ResolveBackend(const cli::Command& command,
                                                  std::vector<std::string>* steps = nullptr);

// The working copy of the package manager for this run, from --backend (or detection when it
// is "auto"), --yes and the package words. Ends the program when it cannot be resolved.
Vendor GetVendor(const cli::Command& command, const cli::Args& words);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_PACKAGES_H_
