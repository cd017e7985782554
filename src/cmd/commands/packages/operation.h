// The package operations, as one table, and the command line of one operation for one package
// manager.
#ifndef QOV_CMD_COMMANDS_PACKAGES_OPERATION_H_
#define QOV_CMD_COMMANDS_PACKAGES_OPERATION_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/commands/packages/vendor.h"

namespace qov::cmd::packages {

// One operation: its subcommand, the record's template for it and the template used where the
// record has none.
struct Operation {
  std::string_view word;
  std::vector<std::string> aliases{};
  std::string_view short_help;
  // The words the long help names as the arguments, and the help's example.
  std::string_view arguments;
  std::string_view example;
  std::string Vendor::*own_template;
  std::string_view default_template;
  // The operation that runs instead when no package words are given (upgrade: upgrade-all),
  // or empty.
  std::string_view without_words{};
};

// The eight operations, in the order of their subcommands: list-installed, update, upgrade,
// upgrade-all, install, remove, search, info.
std::span<const Operation> Operations();

// The record as one run uses it: the confirm option only with --yes, and the package words
// each quoted as one shell word (QuoteWords: an ordinary package name stays as it is), joined
// by single blanks.
Vendor WorkingCopy(Vendor vendor, bool yes, const std::vector<std::string>& words);

// The template the operation runs with this record: the record's own, or the default when its
// field is empty; with no package words, that of the operation's `without_words`.
std::string OperationTemplate(const Vendor& vendor, const Operation& operation, bool has_words);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_OPERATION_H_
