// Loading YAML configuration files.
#ifndef QOV_FENK_CFGTOOLS_CFGTOOLS_H_
#define QOV_FENK_CFGTOOLS_CFGTOOLS_H_

#include <expected>
#include <functional>
#include <string>

#include "platform/yaml/yaml.h"

namespace fenk::cfgtools {

// Fills a target record from a document's pairs; an error leaves the target as it was.
using Decoder =
    std::function<std::expected<void, std::string>(const qov::platform::yaml::FlatDocument&)>;

// Reads the whole file and decodes it into the target; of duplicate keys the last wins. A file in
// the simple form the program writes is read line by line, without the full parser; anything
// else goes to the parser, and so does a simple file the decoder refuses, for an error that
// names the place. Errors name the file.
std::expected<void, std::string> LoadYamlConfig(const std::string& path, const Decoder& decode);

}  // namespace fenk::cfgtools

#endif  // QOV_FENK_CFGTOOLS_CFGTOOLS_H_
