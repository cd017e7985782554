/*
 * Finds settings by the words a user types and reads, shows and changes them through the rows of
 * kSettingFields. ResolveSetting matches the words and keeps the table's field name;
 * SetConfigValue later finds the row again by that name and writes through its accessor inside
 * UpdateConfig. Apart from AllowedValues, the functions that take one setting's field name need it
 * exactly as the table spells it, which is what FindSetting returns. The password leaves the
 * common path twice: StoreTransfershPassword stores it, and display masks it.
 */
#include "config/settings.h"

#include <algorithm>
#include <iterator>

#include "config/settings_table.h"
#include "config/transfersh_password.h"
#include "fenk/typetools/typetools.h"
#include "platform/utf8.h"

namespace qov::config {
namespace {

// Compared with a row's YAML key, not its field name, so it must stay equal to the table's entry:
// otherwise the password would be stored and shown like plain text.
constexpr std::string_view kPasswordKey = "transfershPassword";
// The length is fixed, so it tells nothing about the length of the password.
constexpr std::string_view kMask = "********";
// The texts the boolean takes (EnsureBool's), the usual spellings first.
constexpr std::string_view kBoolTexts[] = {"true", "false", "True", "False", "TRUE", "FALSE",
                                           "t",    "f",     "T",    "F",     "1",    "0"};

// Takes one UTF-8 sequence off the front of `text`, unchecked: a sequence the text cuts short
// comes back one byte at a time.
char32_t NextRune(std::string_view& text) {
  platform::Utf8Sequence sequence = platform::ReadUtf8Sequence(text);
  text.remove_prefix(sequence.length);
  return sequence.value;
}

// Whether the typed text equals an ASCII name under Unicode simple case folding. Besides ASCII
// case, only the Kelvin sign folds to k and the long s to s.
bool EqualFold(std::string_view typed, std::string_view ascii) {
  // Counts characters of the ASCII name while `typed` shrinks by whole sequences, so byte lengths
  // may differ: the three-byte Kelvin sign uses up one "k".
  size_t i = 0;
  while (!typed.empty()) {
    if (i == ascii.size()) return false;
    char32_t rune = NextRune(typed);
    char want = static_cast<char>(std::tolower(static_cast<unsigned char>(ascii[i++])));
    // The range test comes first because std::tolower is defined only for unsigned char values and
    // EOF.
    bool same = (rune < 0x80 && std::tolower(static_cast<int>(rune)) == want) ||
                (rune == 0x212A && want == 'k') || (rune == 0x17F && want == 's');
    if (!same) return false;
  }
  // A typed prefix is no match: "upload" ends with i at 6, while "uploads" has 7 characters.
  return i == ascii.size();
}

// Matches case exactly and ignores the group, which works because field names are unique across
// the whole table. The pointer is into the table, so it stays valid.
const SettingField* FieldByName(std::string_view field) {
  for (const SettingField& f : kSettingFields) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

}  // namespace

std::vector<NamedField> SettingsGroups() {
  std::vector<NamedField> groups;
  for (const SettingField& f : kSettingFields) {
    // Compares with the last group only, so the rows of a group must stand together in the table;
    // a split group would be listed twice.
    if (groups.empty() || groups.back().field != f.group_field) {
      groups.push_back({f.group_field, f.group_key});
    }
  }
  return groups;
}

std::vector<NamedField> GroupKeys(std::string_view group_field) {
  std::vector<NamedField> keys;
  for (const SettingField& f : kSettingFields) {
    if (f.group_field == group_field) keys.push_back({f.field, f.key});
  }
  return keys;
}

std::expected<std::string, std::string> FindField(const std::vector<NamedField>& record,
                                                  std::string_view name) {
  for (const NamedField& f : record) {
    // In the table a key differs from its field name only in case, so this test decides and
    // "pastebinurl" gives "PastebinUrl". FindSetting relies on getting the field name back.
    if (EqualFold(name, f.field)) return std::string(f.field);
    if (EqualFold(name, f.key)) return std::string(f.key);
  }
  return std::unexpected("field " + std::string(name) + " not found");
}

std::optional<std::vector<std::string>> AllowedValues(std::string_view field,
                                                      KnownValuesFunc known) {
  const SettingField* f = FieldByName(field);
  if (f == nullptr) return std::nullopt;
  // A boolean's texts are fixed here, so `known` is asked about text settings only.
  if (f->boolean != nullptr)
    return std::vector<std::string>(std::begin(kBoolTexts), std::end(kBoolTexts));
  return known != nullptr ? known(field) : std::nullopt;
}

std::expected<std::string, std::string> FindSetting(std::string_view group, std::string_view key) {
  // The group is settled first, so a key is looked for only within it, and when both words are
  // wrong the error names the group.
  auto group_field = FindField(SettingsGroups(), group);
  if (!group_field) return std::unexpected(group_field.error());
  auto field_name = FindField(GroupKeys(*group_field), key);
  if (!field_name) return std::unexpected(field_name.error());
  return std::string(FieldByName(*field_name)->field);
}

std::expected<SettingChange, std::string> ResolveSetting(std::string_view group,
                                                         std::string_view key,
                                                         std::string_view value) {
  auto field = FindSetting(group, key);
  if (!field) return std::unexpected(field.error());
  return SettingChange{.field = *std::move(field), .value = std::string(value)};
}

std::optional<std::string> UnknownValueWarning(const SettingChange& change, KnownValuesFunc known) {
  const SettingField& f = *FieldByName(change.field);
  auto allowed = AllowedValues(change.field, known);
  // Empty text is the default of a text setting and passes silently, but for the boolean it is
  // reported, as it would be stored as false.
  if (!allowed || (change.value.empty() && f.text != nullptr) ||
      std::ranges::find(*allowed, change.value) != allowed->end()) {
    return std::nullopt;
  }
  std::string list;
  for (const std::string& a : *allowed) list += (list.empty() ? "" : ", ") + a;
  // EnsureBool turns every text it does not list into false, so "yes" for localInit is announced
  // as stored "as false".
  return "Warning: value " + change.value + " is not one of " + std::string(f.key) +
         "'s known values (stored " + (f.text != nullptr ? "as typed" : "as false") + "): " + list;
}

SettingChange DefaultSetting(std::string_view field) {
  const SettingField& f = *FieldByName(field);
  return SettingChange{.field = std::string(f.field), .value = f.text != nullptr ? "" : "false"};
}

std::string SettingChange::Announcement() const {
  // An empty value is not masked, so clearing the password can be seen as such.
  bool masked = FieldByName(field)->key == kPasswordKey && !value.empty();
  return "Setting " + field + " to " + (masked ? std::string(kMask) : value);
}

std::expected<void, std::string> SetConfigValue(Config& config, const SettingChange& change,
                                                const WarningFunc& warn) {
  const SettingField& field = *FieldByName(change.field);
  fenk::typetools::Value typed{change.value};
  // The change is made to `current`, the configuration as just loaded under the lock, so what
  // another run has saved meanwhile is kept.
  return UpdateConfig(config, [&](Config& current) -> std::expected<void, std::string> {
    // Must come before the text branch: the password also has a text accessor, and would otherwise
    // go straight into the settings field.
    if (field.key == kPasswordKey) {
      return StoreTransfershPassword(current, fenk::typetools::EnsureString(typed), warn);
    }
    if (field.text != nullptr) {
      *field.text(current.Settings) = fenk::typetools::EnsureString(typed);
    } else {
      *field.boolean(current.Settings) = fenk::typetools::EnsureBool(typed);
    }
    return {};
  });
}

SettingsMap GetCurrentSettingsMap(const Config& config) {
  // The accessors take a non-const Settings, so they are given a copy.
  Settings settings = config.Settings;
  SettingsMap map;
  for (const SettingField& f : kSettingFields) {
    std::string text =
        f.text != nullptr ? *f.text(settings) : (*f.boolean(settings) ? "true" : "false");
    map[std::string(f.group_key)][std::string(f.key)] = std::move(text);
  }
  return map;
}

std::string ShownValue(const Config& config, std::string_view field) {
  const SettingField& f = *FieldByName(field);
  std::string key(f.key);
  // Both lookups find an entry, because the map is built from the same table as the row.
  return DisplayValue(config, key, GetCurrentSettingsMap(config)[std::string(f.group_key)][key]);
}

std::string DisplayValue(const Config& config, std::string_view key, const std::string& value) {
  // For the password `value` is ignored: the settings field is empty when the secret store holds
  // it, so HasTransfershPassword decides.
  if (key != kPasswordKey) return value;
  return HasTransfershPassword(config) ? std::string(kMask) : std::string();
}

}  // namespace qov::config
