// Holds the line reader for the simple form of the settings and aliases files to the YAML
// parser: whatever the line reader accepts, the parser must read as the same flat document (the
// root's kind, and each pair's group, key, kind, text and quoting), and the settings and aliases
// the one decoder makes of the line reader's pairs must equal what it makes of the parser's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/codec.h"
#include "platform/yaml/yaml.h"

namespace {

namespace yaml = qov::platform::yaml;

[[noreturn]] void Fail(const std::string& what, std::string_view text) {
  std::fprintf(stderr, "%s\n--- text:\n%.*s\n", what.c_str(), static_cast<int>(text.size()),
               text.data());
  std::abort();
}

// What a decoder makes of a flat document: the record, or whether it refused it.
template <typename Record, typename Decode>
std::expected<Record, std::string> Decoded(const yaml::FlatDocument& doc, Decode decode) {
  Record record;
  if (auto done = decode(doc, record); !done) return std::unexpected(done.error());
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto simple = yaml::ReadSimpleDocument(text);
  if (!simple) return 0;

  auto doc = yaml::Parse(text, "settings", yaml::DuplicateKeys::kLastWins);
  if (!doc) Fail("the parser refuses what the line reader takes: " + doc.error(), text);
  yaml::FlatDocument parsed = yaml::Flatten(doc->root());
  if (!yaml::SamePairs(*simple, parsed)) {
    Fail("the line reader and the parser read different pairs", text);
  }

  // Both refuse alike; only the parser's errors name a place.
  auto settings = Decoded<qov::config::Settings>(*simple, qov::config::DecodeSettings);
  auto parsed_settings = Decoded<qov::config::Settings>(parsed, qov::config::DecodeSettings);
  if (settings.has_value() != parsed_settings.has_value() ||
      (settings && !(*settings == *parsed_settings))) {
    Fail("the settings decode differently", text);
  }
  auto aliases = Decoded<qov::config::AliasMap>(*simple, qov::config::DecodeAliases);
  auto parsed_aliases = Decoded<qov::config::AliasMap>(parsed, qov::config::DecodeAliases);
  if (aliases.has_value() != parsed_aliases.has_value() ||
      (aliases && *aliases != *parsed_aliases)) {
    Fail("the aliases decode differently", text);
  }
  return 0;
}
