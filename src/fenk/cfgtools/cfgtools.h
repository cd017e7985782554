// Loading YAML configuration files.
#ifndef QOV_FENK_CFGTOOLS_CFGTOOLS_H_
#define QOV_FENK_CFGTOOLS_CFGTOOLS_H_

#include <expected>
#include <functional>
#include <span>
#include <string>

#include "platform/yaml/yaml.h"

namespace fenk::cfgtools {

// Fills a target record from a parsed document's root node.
using Decoder = std::function<std::expected<void, std::string>(qov::platform::yaml::Node root)>;

// Fills the target from the pairs of a document in the simple form the program writes
// (yaml::ReadSimpleDocument); false leaves the document to the parser and the Decoder.
using SimpleDecoder = std::function<bool(std::span<const qov::platform::yaml::SimplePair>)>;

// Reads the whole file and decodes it into the target. An empty document leaves the target as
// it is; of duplicate keys the last wins. Errors name the file. A file in the simple form is
// read by `simple`, when given, without the full parser.
std::expected<void, std::string> LoadYamlConfig(const std::string& path, const Decoder& decode,
                                                const SimpleDecoder& simple = nullptr);

}  // namespace fenk::cfgtools

#endif  // QOV_FENK_CFGTOOLS_CFGTOOLS_H_
