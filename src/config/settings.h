// Settings addressed by the group and key words a user types.
#ifndef QOV_CONFIG_SETTINGS_H_
#define QOV_CONFIG_SETTINGS_H_

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/transfersh_password.h"

namespace qov::config {

// A field of a record: its name and its YAML key.
struct NamedField {
  std::string_view field;
  std::string_view key;
};

// The groups of the settings, and the keys of one group (by its field name), in order.
std::vector<NamedField> SettingsGroups();
std::vector<NamedField> GroupKeys(std::string_view group_field);

// The field whose name or YAML key equals `name` ignoring case (Unicode simple folding); the
// error is "field <name> not found".
std::expected<std::string, std::string> FindField(const std::vector<NamedField>& record,
                                                  std::string_view name);

// The values of a text setting that only a layer above the configuration knows (the
// package-manager names), by the setting's field name; nothing when any text goes.
using KnownValuesFunc = std::optional<std::vector<std::string>> (*)(std::string_view field);

// The values the field is known to take, or nothing when it takes any text: the boolean's
// texts, or what `known` lists for a text setting (which also takes the empty text, its
// default).
std::optional<std::vector<std::string>> AllowedValues(std::string_view field,
                                                      KnownValuesFunc known);

// The field name of the setting that a group and a key word name, matched as FindField does.
std::expected<std::string, std::string> FindSetting(std::string_view group, std::string_view key);

// A value for the setting that a group and a key word name.
struct SettingChange {
  std::string field;  // the setting's field name, such as "PastebinUrl"
  std::string value;  // as typed

  // "Setting <Field> to <value>", the password masked: what the command tells the user before
  // it saves.
  std::string Announcement() const;
};

// The setting named by the group and key words (see FindField), with the value to give it.
// Any value goes, as the field's conversion takes it.
std::expected<SettingChange, std::string> ResolveSetting(std::string_view group,
                                                         std::string_view key,
                                                         std::string_view value);

// One line telling that the value is none of the field's known values (AllowedValues), naming
// them and what is stored; nothing for a known value, an empty text or a field of any text.
std::optional<std::string> UnknownValueWarning(const SettingChange& change, KnownValuesFunc known);

// The change that returns the setting to its default: the empty text, or false.
SettingChange DefaultSetting(std::string_view field);

// Stores the value converted to the field's kind, and saves the configuration. The password's
// warnings go to `warn` (see StoreTransfershPassword).
std::expected<void, std::string> SetConfigValue(Config& config, const SettingChange& change,
                                                const WarningFunc& warn);

// Group YAML key -> key YAML key -> the value as text ("true"/"false" for the boolean).
using SettingsMap = std::map<std::string, std::map<std::string, std::string>>;
SettingsMap GetCurrentSettingsMap(const Config& config);

// The setting's value as `config get` shows it (DisplayValue).
std::string ShownValue(const Config& config, std::string_view field);

// How a value is shown: the password as eight asterisks when one is stored, else as it is.
std::string DisplayValue(const Config& config, std::string_view key, const std::string& value);

}  // namespace qov::config

#endif  // QOV_CONFIG_SETTINGS_H_
