// The text of the settings and aliases files: decoding a parsed document, and encoding that is
// checked to read back as the same values.
#ifndef QOV_CONFIG_CODEC_H_
#define QOV_CONFIG_CODEC_H_

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/yaml/yaml.h"

namespace qov::config {

using AliasMap = std::map<std::string, std::string>;

// Fill the record from a document's root; of duplicate keys the last wins.
std::expected<void, std::string> DecodeSettings(platform::yaml::Node root, Settings& settings);
std::expected<void, std::string> DecodeAliases(platform::yaml::Node root, AliasMap& aliases);

// The same from the pairs of a document in the simple form (yaml::ReadSimpleDocument), which
// spares a short run the full parser. False, leaving the record as it was, for anything that
// DecodeSettings or DecodeAliases would refuse: their errors need the parser's positions.
bool DecodeSimpleSettings(std::span<const platform::yaml::SimplePair> pairs, Settings& settings);
bool DecodeSimpleAliases(std::span<const platform::yaml::SimplePair> pairs, AliasMap& aliases);

// A whole file's text, parsed and decoded. `name` prefixes errors.
std::expected<Settings, std::string> ParseSettings(std::string_view text, std::string_view name);
std::expected<AliasMap, std::string> ParseAliases(std::string_view text, std::string_view name);

// The file's new text. Refused, naming the value, when a value is not valid UTF-8 (YAML cannot
// hold it), and when the text would not read back as the same values.
std::expected<std::string, std::string> EncodeSettings(const Settings& settings);
std::expected<std::string, std::string> EncodeAliases(const AliasMap& aliases);

}  // namespace qov::config

#endif  // QOV_CONFIG_CODEC_H_
