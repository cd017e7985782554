/*
 * Gives access by name to a record's fields and to the two tables. TemplateString connects a
 * record to the template expander by answering its lookups with Field.
 */
#include "cmd/commands/packages/vendor.h"

#include "cmd/commands/packages/template.h"

namespace qov::cmd::packages {

// The view points into this record's string, so it holds only while the record lives and that
// field is unchanged. A field that exists but is empty gives an empty view, not nullopt; a new
// field needs a row here before templates can use it.
std::optional<std::string_view> Vendor::Field(std::string_view name) const {
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"Name", &Name},
      {"Prefix", &Prefix},
      {"ConfirmOption", &ConfirmOption},
      {"Packages", &Packages},
      {"ListInstalled", &ListInstalled},
      {"Update", &Update},
      {"Upgrade", &Upgrade},
      {"UpgradeAll", &UpgradeAll},
      {"Install", &Install},
      {"Remove", &Remove},
      {"Search", &Search},
      {"Info", &Info},
  };
  for (const auto& [field_name, value] : fields) {
    if (field_name == name) return *value;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> Vendor::TemplateString(std::string_view tmpl) const {
  return ExpandTemplate(tmpl, [this](std::string_view name) { return Field(name); });
}

std::optional<Vendor> LookupVendor(std::string_view name) {
  const auto& vendors = Vendors();
  auto it = vendors.find(name);
  if (it == vendors.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> VendorNames() {
  std::vector<std::string> names;
  for (const auto& [name, vendor] : Vendors()) names.push_back(name);
  return names;
}

const std::vector<std::string>* LookupOs(std::string_view id) {
  const auto& table = OsPackageManagers();
  auto it = table.find(id);
  // The pointer leads into the table itself, with no copy made.
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace qov::cmd::packages
