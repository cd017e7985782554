#include "fenk/cfgtools/cfgtools.h"

#include "platform/fs.h"

namespace fenk::cfgtools {

std::expected<void, std::string> LoadYamlConfig(const std::string& path, const Decoder& decode) {
  auto text = qov::platform::ReadFile(path);
  if (!text) return std::unexpected(text.error());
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
