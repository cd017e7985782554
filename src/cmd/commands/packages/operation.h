// From an operation name and the user's words to the command line of one package manager.
#ifndef QOV_CMD_COMMANDS_PACKAGES_OPERATION_H_
#define QOV_CMD_COMMANDS_PACKAGES_OPERATION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/packages/vendor.h"

namespace qov::cmd::packages {

// The record as one run uses it: the confirm option only with --yes, and the package words
// joined by single blanks (inserted later as typed: they are the user's own words).
Vendor WorkingCopy(Vendor vendor, bool yes, const std::vector<std::string>& words);

// The template of an operation ("list-installed", "update", "upgrade", "upgrade-all",
// "install", "remove", "search", "info"); "upgrade" without words upgrades everything.
// Nothing for any other name.
std::optional<std::string> OperationTemplate(const Vendor& vendor, std::string_view operation,
                                             bool has_words);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_OPERATION_H_
