// Loading YAML configuration files.
#ifndef QOV_FENK_CFGTOOLS_CFGTOOLS_H_
#define QOV_FENK_CFGTOOLS_CFGTOOLS_H_

#include <expected>
#include <functional>
#include <string>

#include "platform/yaml/yaml.h"

namespace fenk::cfgtools {

// Fills a target record from a parsed document's root node.
using Decoder = std::function<std::expected<void, std::string>(qov::platform::yaml::Node root)>;

// Reads the whole file and decodes it into the target. An empty document leaves the target as
// it is; of duplicate keys the last wins. Errors name the file.
std::expected<void, std::string> LoadYamlConfig(const std::string& path, const Decoder& decode);

}  // namespace fenk::cfgtools

#endif  // QOV_FENK_CFGTOOLS_CFGTOOLS_H_
