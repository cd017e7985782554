#include "cmd/commands/packages/operation.h"

#include "cmd/commands/packages/join.h"

namespace qov::cmd::packages {

Vendor WorkingCopy(Vendor vendor, bool yes, const std::vector<std::string>& words) {
  if (!yes) vendor.ConfirmOption.clear();
  if (!words.empty()) vendor.Packages = Join(words, " ");
  return vendor;
}

std::optional<std::string> OperationTemplate(const Vendor& vendor, std::string_view operation,
                                             bool has_words) {
  if (operation == "list-installed") return vendor.ListInstalledCommand();
  if (operation == "update") return vendor.UpdateCommand();
  if (operation == "upgrade" && !has_words) return vendor.UpgradeAllCommand();
  if (operation == "upgrade-all") return vendor.UpgradeAllCommand();
  if (operation == "upgrade") return vendor.UpgradeCommand();
  if (operation == "install") return vendor.InstallCommand();
  if (operation == "remove") return vendor.RemoveCommand();
  if (operation == "search") return vendor.SearchCommand();
  if (operation == "info") return vendor.InfoCommand();
  return std::nullopt;
}

}  // namespace qov::cmd::packages
