// Holds the line reader for the simple form of the settings and aliases files to the YAML
// parser: whatever the line reader accepts, the parser must read as the same pairs (each key,
// its group, its text and whether it is null or a boolean), and the settings and aliases
// decoded from those pairs must equal what the parser's path decodes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/codec.h"
#include "platform/yaml/yaml.h"

namespace {

namespace yaml = qov::platform::yaml;

[[noreturn]] void Fail(const std::string& what, std::string_view text) {
  std::fprintf(stderr, "%s\n--- text:\n%.*s\n", what.c_str(), static_cast<int>(text.size()),
               text.data());
  std::abort();
}

// A pair as the decoders see it.
struct Seen {
  std::string group, key, text;
  bool null = false;
  std::optional<bool> boolean;
  bool operator==(const Seen&) const = default;
};

Seen FromSimple(const yaml::SimplePair& pair) {
  return {std::string(pair.group), std::string(pair.key), std::string(pair.text),
          yaml::IsNullScalar(pair.text, pair.plain), yaml::BoolScalar(pair.text, pair.plain)};
}

Seen FromNode(std::string_view group, std::string_view key, yaml::Node value) {
  auto boolean = yaml::ReadBool(value);
  return {std::string(group), std::string(key), std::string(value.Scalar()), value.IsNullValue(),
          boolean ? std::optional<bool>(*boolean) : std::nullopt};
}

// The parsed document's pairs in the simple reader's order; nullopt for a shape it never takes.
std::optional<std::vector<Seen>> FromParser(yaml::Node root) {
  std::vector<Seen> seen;
  if (root.IsNull()) return seen;
  if (!root.IsMapping()) return std::nullopt;
  bool shaped = true;
  root.ForEachPair([&](std::string_view key, yaml::Node value) {
    if (value.IsMapping() && value.size() > 0) {
      value.ForEachPair([&](std::string_view k, yaml::Node v) {
        shaped = shaped && (v.IsScalar() || v.IsNull());
        seen.push_back(FromNode(key, k, v));
      });
    } else {
      shaped = shaped && (value.IsScalar() || value.IsNull());
      seen.push_back(FromNode("", key, value));
    }
  });
  if (!shaped) return std::nullopt;
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto pairs = yaml::ReadSimpleDocument(text);
  if (!pairs) return 0;

  auto doc = yaml::Parse(text, "settings", yaml::DuplicateKeys::kLastWins);
  if (!doc) Fail("the parser refuses what the line reader takes: " + doc.error(), text);
  auto parsed = FromParser(doc->root());
  if (!parsed) Fail("the parser reads a shape the line reader does not write", text);
  std::vector<Seen> simple;
  for (const yaml::SimplePair& pair : *pairs) simple.push_back(FromSimple(pair));
  if (simple != *parsed) Fail("the line reader and the parser read different pairs", text);

  qov::config::Settings settings;
  if (qov::config::DecodeSimpleSettings(*pairs, settings)) {
    auto again = qov::config::ParseSettings(text, "settings");
    if (!again || !(*again == settings)) Fail("the settings decode differently", text);
  }
  qov::config::AliasMap aliases;
  if (qov::config::DecodeSimpleAliases(*pairs, aliases)) {
    auto again = qov::config::ParseAliases(text, "aliases");
    if (!again || !(*again == aliases)) Fail("the aliases decode differently", text);
  }
  return 0;
}
