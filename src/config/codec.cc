/*
 * Converts the settings and alias records to YAML text and back. Reading goes from yaml::Parse
 * through yaml::Flatten to a Decode function, which fills a copy and hands it over only after the
 * last pair. Settings fields are found, read and written through kSettingFields, so a field
 * missing from that table is neither loaded nor saved. Each Encode function parses its own text
 * again and compares the result with its input before returning it.
 */
#include "config/codec.h"

#include "config/settings_table.h"
#include "platform/utf8.h"

namespace qov::config {
namespace {

namespace yaml = platform::yaml;

// `what` opens the message, which says that nothing was saved, so this belongs before the first
// write to a file.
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

}  // namespace

// A key the document leaves out keeps the value `settings` came with, and an unknown group or key
// is skipped without an error. A known group given as a scalar is an error, and so is a value that
// cannot be read as its field's type; earlier good pairs are then dropped too.
std::expected<void, std::string> DecodeSettings(const yaml::FlatDocument& doc, Settings& settings) {
  const yaml::Value& root = doc.root;
  if (root.kind == yaml::Node::Kind::kNull) return {};
  if (root.kind != yaml::Node::Kind::kMapping) {
    return std::unexpected(root.Position() + ": the settings must be a mapping, found " +
                           std::string(yaml::KindName(root.kind)));
  }
  Settings read = settings;
  for (const yaml::FlatPair& pair : doc.pairs) {
    const yaml::Value& value = pair.value;
    if (pair.group.empty()) {
      // A null group holds nothing; a mapping's pairs follow it.
      if (!IsSettingsGroup(pair.key) || value.kind == yaml::Node::Kind::kNull ||
          value.kind == yaml::Node::Kind::kMapping) {
        continue;
      }
      return std::unexpected(value.Position() + ": settings group " + std::string(pair.key) +
                             " must be a mapping, found " +
                             std::string(yaml::KindName(value.kind)));
    }
    const SettingField* f = FindSettingField(pair.group, pair.key);
    if (f == nullptr) continue;
    // A field without a text accessor is taken to have a boolean one; either returns a pointer
    // into the record it is given.
    if (f->text != nullptr) {
      auto text = yaml::ReadString(value);
      if (!text) return std::unexpected(text.error());
      *f->text(read) = std::move(*text);
    } else {
      auto flag = yaml::ReadBool(value);
      if (!flag) return std::unexpected(flag.error());
      *f->boolean(read) = *flag;
    }
  }
  settings = std::move(read);
  return {};
}

std::expected<void, std::string> DecodeAliases(const yaml::FlatDocument& doc, AliasMap& aliases) {
  const yaml::Value& root = doc.root;
  if (root.kind == yaml::Node::Kind::kNull) return {};
  if (root.kind != yaml::Node::Kind::kMapping) {
    return std::unexpected(root.Position() + ": the aliases must be a mapping of names to " +
                           "command lines, found " + std::string(yaml::KindName(root.kind)));
  }
  AliasMap read = aliases;
  for (const yaml::FlatPair& pair : doc.pairs) {
    // A mapping's pairs: the mapping itself, before them, is refused as a command line.
    if (!pair.group.empty()) continue;
    auto line = yaml::ReadString(pair.value);
    if (!line) return std::unexpected(line.error());
    // Replaces a name that is already there, from an earlier pair or from the caller's map; a
    // plain insert would keep the old line.
    read.insert_or_assign(std::string(pair.key), std::move(*line));
  }
  aliases = std::move(read);
  return {};
}

std::expected<Settings, std::string> ParseSettings(std::string_view text, std::string_view name) {
  auto doc = yaml::Parse(text, name, yaml::DuplicateKeys::kLastWins);
  if (!doc) return std::unexpected(doc.error());
  Settings settings;
  if (auto decoded = DecodeSettings(yaml::Flatten(doc->root()), settings); !decoded) {
    return std::unexpected(std::string(name) + ": " + decoded.error());
  }
  return settings;
}

std::expected<AliasMap, std::string> ParseAliases(std::string_view text, std::string_view name) {
  auto doc = yaml::Parse(text, name, yaml::DuplicateKeys::kLastWins);
  if (!doc) return std::unexpected(doc.error());
  AliasMap aliases;
  if (auto decoded = DecodeAliases(yaml::Flatten(doc->root()), aliases); !decoded) {
    return std::unexpected(std::string(name) + ": " + decoded.error());
  }
  return aliases;
}

std::expected<std::string, std::string> EncodeSettings(const Settings& settings) {
  Settings s = settings;  // the table's accessors take a mutable record
  yaml::Emitter out;
  std::string_view open_group;
  for (const SettingField& f : kSettingFields) {
    // Fields of one group must stand together in the table: A, A, B closes A when B comes, while
    // A, B, A would open A twice. An empty open_group means that no group is open yet.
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
  // Closes the last group, which no later field does; this counts on a table with at least one
  // field.
  out.EndMapping();
  std::string text = out.Finish();
  // Catches a value that the emitter and the parser treat differently, before the text can reach a
  // file.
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
    // The name is checked first, because the message for the command line quotes it.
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
