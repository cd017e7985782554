#include "config/codec.h"

#include "config/settings_table.h"
#include "platform/utf8.h"

namespace qov::config {
namespace {

namespace yaml = platform::yaml;

std::expected<void, std::string> CheckUtf8(std::string_view value, std::string_view what) {
  if (auto bad = platform::FindInvalidUtf8(value)) {
    return std::unexpected(std::string(what) + " is not valid UTF-8 (byte " + std::to_string(*bad) +
                           "); nothing was saved");
  }
  return {};
}

bool IsSettingsGroup(std::string_view key) {
  for (const SettingField& f : kSettingFields) {
    if (f.group_key == key) return true;
  }
  return false;
}

const SettingField* FindSettingField(std::string_view group_key, std::string_view key) {
  for (const SettingField& f : kSettingFields) {
    if (f.group_key == group_key && f.key == key) return &f;
  }
  return nullptr;
}

// A scalar of the simple form as the typed reads take it for text.
std::string Text(const yaml::SimplePair& pair) {
  return yaml::IsNullScalar(pair.text, pair.plain) ? "" : std::string(pair.text);
}

}  // namespace

std::expected<void, std::string> DecodeSettings(yaml::Node root, Settings& settings) {
  if (!root.IsMapping()) {
    return std::unexpected(root.Position() + ": the settings must be a mapping, found " +
                           std::string(root.KindName()));
  }
  std::expected<void, std::string> result;
  root.ForEachPair([&](std::string_view group_key, yaml::Node group) {
    if (!result) return;
    if (!IsSettingsGroup(group_key) || group.IsNull()) return;
    if (!group.IsMapping()) {
      result = std::unexpected(group.Position() + ": settings group " + std::string(group_key) +
                               " must be a mapping, found " + std::string(group.KindName()));
      return;
    }
    group.ForEachPair([&](std::string_view key, yaml::Node value) {
      const SettingField* f = FindSettingField(group_key, key);
      if (!result || f == nullptr) return;
      if (f->text != nullptr) {
        auto text = yaml::ReadString(value);
        if (!text)
          result = std::unexpected(text.error());
        else
          *f->text(settings) = std::move(*text);
      } else {
        auto flag = yaml::ReadBool(value);
        if (!flag)
          result = std::unexpected(flag.error());
        else
          *f->boolean(settings) = *flag;
      }
    });
  });
  return result;
}

std::expected<void, std::string> DecodeAliases(yaml::Node root, AliasMap& aliases) {
  if (!root.IsMapping()) {
    return std::unexpected(root.Position() + ": the aliases must be a mapping of names to " +
                           "command lines, found " + std::string(root.KindName()));
  }
  std::expected<void, std::string> result;
  root.ForEachPair([&](std::string_view name, yaml::Node value) {
    if (!result) return;
    auto line = yaml::ReadString(value);
    if (!line) {
      result = std::unexpected(line.error());
      return;
    }
    aliases.insert_or_assign(std::string(name), std::move(*line));
  });
  return result;
}

bool DecodeSimpleSettings(std::span<const yaml::SimplePair> pairs, Settings& settings) {
  Settings read = settings;
  for (const yaml::SimplePair& pair : pairs) {
    if (pair.group.empty()) {
      // A group written as a scalar is an error; a null group holds nothing.
      if (IsSettingsGroup(pair.key) && !yaml::IsNullScalar(pair.text, pair.plain)) return false;
      continue;
    }
    const SettingField* f = FindSettingField(pair.group, pair.key);
    if (f == nullptr) continue;
    if (f->text != nullptr) {
      *f->text(read) = Text(pair);
    } else if (auto flag = yaml::BoolScalar(pair.text, pair.plain)) {
      *f->boolean(read) = *flag;
    } else {
      return false;
    }
  }
  settings = std::move(read);
  return true;
}

bool DecodeSimpleAliases(std::span<const yaml::SimplePair> pairs, AliasMap& aliases) {
  AliasMap read = aliases;
  for (const yaml::SimplePair& pair : pairs) {
    if (!pair.group.empty()) return false;  // a mapping where a command line belongs
    read.insert_or_assign(std::string(pair.key), Text(pair));
  }
  aliases = std::move(read);
  return true;
}

std::expected<Settings, std::string> ParseSettings(std::string_view text, std::string_view name) {
  auto doc = yaml::Parse(text, name, yaml::DuplicateKeys::kLastWins);
  if (!doc) return std::unexpected(doc.error());
  Settings settings;
  if (doc->root().IsNull()) return settings;
  if (auto decoded = DecodeSettings(doc->root(), settings); !decoded) {
    return std::unexpected(std::string(name) + ": " + decoded.error());
  }
  return settings;
}

std::expected<AliasMap, std::string> ParseAliases(std::string_view text, std::string_view name) {
  auto doc = yaml::Parse(text, name, yaml::DuplicateKeys::kLastWins);
  if (!doc) return std::unexpected(doc.error());
  AliasMap aliases;
  if (doc->root().IsNull()) return aliases;
  if (auto decoded = DecodeAliases(doc->root(), aliases); !decoded) {
    return std::unexpected(std::string(name) + ": " + decoded.error());
  }
  return aliases;
}

std::expected<std::string, std::string> EncodeSettings(const Settings& settings) {
  Settings s = settings;  // the table's accessors take a mutable record
  yaml::Emitter out;
  std::string_view open_group;
  for (const SettingField& f : kSettingFields) {
    if (f.group_key != open_group) {
      if (!open_group.empty()) out.EndMapping();
      out.BeginMapping(f.group_key);
      open_group = f.group_key;
    }
    if (f.text != nullptr) {
      std::string what = "the value of " + std::string(f.group_key) + "." + std::string(f.key);
      if (auto valid = CheckUtf8(*f.text(s), what); !valid) return std::unexpected(valid.error());
      out.String(f.key, *f.text(s));
    } else {
      out.Bool(f.key, *f.boolean(s));
    }
  }
  out.EndMapping();
  std::string text = out.Finish();
  auto back = ParseSettings(text, "settings");
  if (!back || *back != settings) {
    return std::unexpected(std::string("the new settings would not read back the same; ") +
                           "nothing was saved");
  }
  return text;
}

std::expected<std::string, std::string> EncodeAliases(const AliasMap& aliases) {
  yaml::Emitter out;
  for (const auto& [name, line] : aliases) {
    if (auto valid = CheckUtf8(name, "an alias name"); !valid) {
      return std::unexpected(valid.error());
    }
    if (auto valid = CheckUtf8(line, "the command line of alias " + name); !valid) {
      return std::unexpected(valid.error());
    }
    out.String(name, line);
  }
  std::string text = out.Finish();
  auto back = ParseAliases(text, "aliases");
  if (!back || *back != aliases) {
    return std::unexpected(std::string("the new aliases would not read back the same; ") +
                           "nothing was saved");
  }
  return text;
}

}  // namespace qov::config
