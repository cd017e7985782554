// The package managers we drive and the operating systems they serve.
#ifndef QOV_CMD_COMMANDS_PACKAGES_VENDOR_H_
#define QOV_CMD_COMMANDS_PACKAGES_VENDOR_H_

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov::cmd::packages {

// One package manager: its command word, its "don't ask" option and one command-line template
// per operation (see Operations()). An empty template means the operation's default. Plain
// value: lookups hand out copies, which a command adjusts for its run. The {} initialisers let the
// table name only the fields a record has.
struct Vendor {
  std::string Name{};
  std::string Prefix{};
  std::string ConfirmOption{};
  std::string Packages{};  // empty in the table; the package words of one run
  std::string ListInstalled{};
  std::string Update{};
  std::string Upgrade{};
  std::string UpgradeAll{};
  std::string Install{};
  std::string Remove{};
  std::string Search{};
  std::string Info{};

  // The template expanded with this record's fields; the error (see ExpandTemplate) describes
  // a malformed template.
  std::expected<std::string, std::string> TemplateString(std::string_view tmpl) const;

  // The value of a field by name ("Prefix"), or nothing when the record has no such field.
  std::optional<std::string_view> Field(std::string_view name) const;
};

// The package-manager table, keyed by name.
const std::map<std::string, Vendor, std::less<>>& Vendors();

// Operating-system identifier -> candidate package-manager names, in the order tried. `port`
// (macOS) is a candidate without a record.
const std::map<std::string, std::vector<std::string>, std::less<>>& OsPackageManagers();

// A copy of the record called exactly `name`, or nothing.
std::optional<Vendor> LookupVendor(std::string_view name);

// The names of all records.
std::vector<std::string> VendorNames();

// The candidates for an identifier (compared exactly), or nullptr when the table lacks it.
const std::vector<std::string>* LookupOs(std::string_view id);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_VENDOR_H_
