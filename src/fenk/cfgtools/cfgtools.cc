/*
 * Reads a file and hands its pairs to the decoder, trying the simple form before the full parser.
 */
#include "fenk/cfgtools/cfgtools.h"

#include "platform/fs.h"

namespace fenk::cfgtools {

std::expected<void, std::string> LoadYamlConfig(const std::string& path, const Decoder& decode) {
  namespace yaml = qov::platform::yaml;
  auto text = qov::platform::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  // A refusal here is dropped and decoding starts again below, which needs the decoder to leave
  // its target untouched on error.
  if (auto simple = yaml::ReadSimpleDocument(*text); simple && decode(*simple)) return {};
  auto doc = yaml::Parse(*text, path, yaml::DuplicateKeys::kLastWins);
  if (!doc) return std::unexpected(doc.error());
  if (auto decoded = decode(yaml::Flatten(doc->root())); !decoded) {
    return std::unexpected(path + ": " + decoded.error());
  }
  return {};
}

}  // namespace fenk::cfgtools
