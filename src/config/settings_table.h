// The settings, declared once: every group and key with its names and kind, in file order.
// Reading, writing, lookup by name and display all walk this table.
#ifndef QOV_CONFIG_SETTINGS_TABLE_H_
#define QOV_CONFIG_SETTINGS_TABLE_H_

#include <array>
#include <string_view>

#include "config/config.h"

namespace qov::config {

struct SettingField {
  std::string_view group_field;     // "Uploads"
  std::string_view group_key;       // "uploads": the group's YAML key
  std::string_view field;           // "PastebinUrl"
  std::string_view key;             // "pastebinUrl": the key's YAML key
  std::string* (*text)(Settings&);  // for text settings, else nullptr
  bool* (*boolean)(Settings&);      // for the boolean setting, else nullptr
};

inline constexpr std::array<SettingField, 9> kSettingFields = {{
    {"Packages", "packages", "DefaultPackageManager", "defaultPackageManager",
     [](Settings& s) { return &s.Packages.DefaultPackageManager; }, nullptr},
    {"Uploads", "uploads", "PastebinUrl", "pastebinUrl",
     [](Settings& s) { return &s.Uploads.PastebinUrl; }, nullptr},
    {"Uploads", "uploads", "TransfershUrl", "transfershUrl",
     [](Settings& s) { return &s.Uploads.TransfershUrl; }, nullptr},
    {"Uploads", "uploads", "TransfershUsername", "transfershUsername",
     [](Settings& s) { return &s.Uploads.TransfershUsername; }, nullptr},
    {"Uploads", "uploads", "TransfershPassword", "transfershPassword",
     [](Settings& s) { return &s.Uploads.TransfershPassword; }, nullptr},
    {"Secenv", "secenv", "LocalInit", "localInit", nullptr,
     [](Settings& s) { return &s.Secenv.LocalInit; }},
    {"Secenv", "secenv", "ServiceName", "serviceName",
     [](Settings& s) { return &s.Secenv.ServiceName; }, nullptr},
    {"Secenv", "secenv", "KeychainName", "keychainName",
     [](Settings& s) { return &s.Secenv.KeychainName; }, nullptr},
    {"Secenv", "secenv", "SecurePath", "securePath",
     [](Settings& s) { return &s.Secenv.SecurePath; }, nullptr},
}};

}  // namespace qov::config

#endif  // QOV_CONFIG_SETTINGS_TABLE_H_
