// The text of the settings and aliases files: decoding a parsed document, and encoding that is
// checked to read back as the same values.
#ifndef QOV_CONFIG_CODEC_H_
#define QOV_CONFIG_CODEC_H_

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/yaml/yaml.h"

namespace qov::config {

using AliasMap = std::map<std::string, std::string>;

// Fill the record from a document's pairs, from the parser (yaml::Flatten) or the line reader
// (yaml::ReadSimpleDocument); of duplicate keys the last wins. An empty document leaves the
// record as it is, and so does an error.
std::expected<void, std::string> DecodeSettings(const platform::yaml::FlatDocument& doc,
                                                Settings& settings);
std::expected<void, std::string> DecodeAliases(const platform::yaml::FlatDocument& doc,
                                               AliasMap& aliases);

// A whole file's text, parsed and decoded. `name` prefixes errors.
std::expected<Settings, std::string> ParseSettings(std::string_view text, std::string_view name);
std::expected<AliasMap, std::string> ParseAliases(std::string_view text, std::string_view name);

// The file's new text. Refused, naming the value, when a value is not valid UTF-8 (YAML cannot
// hold it), and when the text would not read back as the same values.
std::expected<std::string, std::string> EncodeSettings(const Settings& settings);
std::expected<std::string, std::string> EncodeAliases(const AliasMap& aliases);

}  // namespace qov::config

#endif  // QOV_CONFIG_CODEC_H_
