#include "fenk/cfgtools/cfgtools.h"

#include "platform/fs.h"

namespace fenk::cfgtools {

std::expected<void, std::string> LoadYamlConfig(const std::string& path, const Decoder& decode,
                                                const SimpleDecoder& simple) {
  auto text = qov::platform::ReadFile(path);
  if (!text) return std::unexpected(text.error());
  if (simple) {
    auto pairs = qov::platform::yaml::ReadSimpleDocument(*text);
    if (pairs && simple(*pairs)) return {};
  }
  auto doc = qov::platform::yaml::Parse(*text, path, qov::platform::yaml::DuplicateKeys::kLastWins);
  if (!doc) return std::unexpected(doc.error());
  qov::platform::yaml::Node root = doc->root();
  if (root.IsNull()) return {};
  if (auto decoded = decode(root); !decoded) {
    return std::unexpected(path + ": " + decoded.error());
  }
  return {};
}

}  // namespace fenk::cfgtools
