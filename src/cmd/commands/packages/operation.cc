/*
 * Holds the table of package operations and the two choices made before a command line is built.
 * WorkingCopy turns a table record into one run's record by fixing its confirm option and its
 * package words. OperationTemplate then picks the text to expand, from the record's own field or
 * the row's default. Neither expands anything: the caller passes the chosen template to
 * TemplateString on the working copy.
 */
#include "cmd/commands/packages/operation.h"

#include <algorithm>

#include "cmd/commands/packages/join.h"
#include "cmd/utils/process.h"

namespace qov::cmd::packages {

// The table is a function-local static, built on the first call and kept until the program ends.
// The span points into it and RunCommand's closures hold references to its rows, so the rows must
// not become temporaries.
std::span<const Operation> Operations() {
  // Defaults for package managers whose verbs are the operation names; list-installed's is the
  // form upt uses.
  static const Operation operations[] = {
      {.word = "list-installed",
       .aliases = {"list", "lsi", "ls"},
       .short_help = "List installed packages",
       .arguments = "[WORD...]",
       .example = "  qov packages list-installed\n  qov packages list-installed -b dnf",
       .own_template = &Vendor::ListInstalled,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} list"},
      {.word = "update",
       .short_help = "Update packages",
       .arguments = "[PACKAGE...]",
       .example = "  qov packages update",
       .own_template = &Vendor::Update,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} update {{ .Packages }}"},
      {.word = "upgrade",
       .short_help = "Upgrade packages",
       .arguments = "[PACKAGE...]",
       .example = "  qov packages upgrade -y curl\n  qov packages upgrade",
       .own_template = &Vendor::Upgrade,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} upgrade {{ .Packages }}",
       .without_words = "upgrade-all"},
      {.word = "upgrade-all",
       .short_help = "Upgrade all packages",
       .arguments = "[WORD...]",
       .example = "  qov packages upgrade-all -y",
       .own_template = &Vendor::UpgradeAll,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} upgrade"},
      {.word = "install",
       .aliases = {"i", "add"},
       .short_help = "Install packages",
       .arguments = "[PACKAGE...]",
       .example = "  qov packages install -y curl jq\n  qov packages install --dry-run -b dnf vim",
       .own_template = &Vendor::Install,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} install {{ .Packages }}"},
      {.word = "remove",
       .aliases = {"uninstall", "delete", "rm"},
       .short_help = "Remove packages",
       .arguments = "[PACKAGE...]",
       .example = "  qov packages remove vim",
       .own_template = &Vendor::Remove,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} remove {{ .Packages }}"},
      {.word = "search",
       .aliases = {"find"},
       .short_help = "Search for packages",
       .arguments = "[PACKAGE...]",
       .example = "  qov packages search ripgrep",
       .own_template = &Vendor::Search,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} search {{ .Packages }}"},
      {.word = "info",
       .aliases = {"show", "i"},
       .short_help = "Get info about packages",
       .arguments = "[PACKAGE...]",
       .example = "  qov packages info -b apt bash-completion",
       .own_template = &Vendor::Info,
       .default_template = "{{ .Prefix }} {{ .ConfirmOption }} info {{ .Packages }}"},
  };
  return operations;
}

// The record comes in by value, so the changes here stay out of the shared table. A cleared
// ConfirmOption expands to nothing, which leaves two blanks in a line such as "pm  install vim";
// the shell reads them as one separator.
Vendor WorkingCopy(Vendor vendor, bool yes, const std::vector<std::string>& words) {
  if (!yes) vendor.ConfirmOption.clear();
  if (!words.empty()) vendor.Packages = Join(QuoteWords(words), " ");
  return vendor;
}

// For upgrade without words, the call repeats with the upgrade-all row, so that row's own template
// or default is used. The upgrade-all row has an empty without_words, which ends the recursion
// after one step.
std::string OperationTemplate(const Vendor& vendor, const Operation& operation, bool has_words) {
  if (!has_words && !operation.without_words.empty()) {
    auto all = Operations();
    // The result is dereferenced at once, so a row's without_words must be spelled exactly like
    // the word of another row.
    auto instead = std::ranges::find(all, operation.without_words, &Operation::word);
    return OperationTemplate(vendor, *instead, has_words);
  }
  // The row stores a pointer to member, so this reads, for install, vendor.Install.
  const std::string& own = vendor.*operation.own_template;
  return own.empty() ? std::string(operation.default_template) : own;
}

}  // namespace qov::cmd::packages
