#include "cmd/commands/packages/vendor.h"

#include "cmd/commands/packages/template.h"
#include "platform/log.h"

namespace qov::cmd::packages {
namespace {

const std::string& OrDefault(const std::string& own, const std::string& fallback) {
  return own.empty() ? fallback : own;
}

// Defaults for package managers whose verbs are the operation names.
const std::string kDefaultListInstalled = "{{ .Prefix }} {{ .ConfirmOption }} list";
const std::string kDefaultUpdate = "{{ .Prefix }} {{ .ConfirmOption }} update {{ .Packages }}";
const std::string kDefaultUpgrade = "{{ .Prefix }} {{ .ConfirmOption }} upgrade {{ .Packages }}";
const std::string kDefaultUpgradeAll = "{{ .Prefix }} {{ .ConfirmOption }} upgrade";
const std::string kDefaultInstall = "{{ .Prefix }} {{ .ConfirmOption }} install {{ .Packages }}";
const std::string kDefaultRemove = "{{ .Prefix }} {{ .ConfirmOption }} remove {{ .Packages }}";
const std::string kDefaultSearch = "{{ .Prefix }} {{ .ConfirmOption }} search {{ .Packages }}";
const std::string kDefaultInfo = "{{ .Prefix }} {{ .ConfirmOption }} info {{ .Packages }}";

}  // namespace

std::string Vendor::ListInstalledCommand() const {
  return OrDefault(ListInstalled, kDefaultListInstalled);
}
std::string Vendor::UpdateCommand() const { return OrDefault(Update, kDefaultUpdate); }
std::string Vendor::UpgradeCommand() const { return OrDefault(Upgrade, kDefaultUpgrade); }
std::string Vendor::UpgradeAllCommand() const { return OrDefault(UpgradeAll, kDefaultUpgradeAll); }
std::string Vendor::InstallCommand() const { return OrDefault(Install, kDefaultInstall); }
std::string Vendor::RemoveCommand() const { return OrDefault(Remove, kDefaultRemove); }
std::string Vendor::SearchCommand() const { return OrDefault(Search, kDefaultSearch); }
std::string Vendor::InfoCommand() const { return OrDefault(Info, kDefaultInfo); }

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

std::string Vendor::TemplateString(std::string_view tmpl) const {
  auto line = ExpandTemplate(tmpl, [this](std::string_view name) { return Field(name); });
  if (!line) platform::Fatal("Error parsing template: " + line.error());
  return *line;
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
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace qov::cmd::packages
