// Aliases files: whatever loads must save, and what is saved must load back as the same
// aliases. Also, aliases made of fuzzed names and command lines must either save and read back
// the same, or be refused because a name or a line is not UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../common/round_trip.h"
#include "config/codec.h"
#include "platform/utf8.h"

namespace {

using qov::config::AliasMap;

// Pairs of name and command line, each ended by a NUL byte.
void ValuesRoundTrip(std::string_view data) {
  AliasMap aliases;
  bool all_utf8 = true;
  while (!data.empty()) {
    auto name_end = data.find('\0');
    std::string_view name = data.substr(0, name_end);
    data.remove_prefix(name_end == std::string_view::npos ? data.size() : name_end + 1);
    auto line_end = data.find('\0');
    std::string_view line = data.substr(0, line_end);
    data.remove_prefix(line_end == std::string_view::npos ? data.size() : line_end + 1);
    aliases.insert_or_assign(std::string(name), std::string(line));
  }
  for (const auto& [name, line] : aliases) {
    all_utf8 =
        all_utf8 && !qov::platform::FindInvalidUtf8(name) && !qov::platform::FindInvalidUtf8(line);
  }
  auto saved = qov::config::EncodeAliases(aliases);
  if (all_utf8 && !saved) Fail("UTF-8 aliases refused: " + saved.error());
  if (!all_utf8 && saved) Fail("aliases that are not UTF-8 were saved:\n" + *saved);
  if (!saved) return;
  auto again = qov::config::ParseAliases(*saved, "aliases.yaml");
  if (!again || *again != aliases) Fail("saved aliases load differently:\n" + *saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] == '\x01') {
    ValuesRoundTrip(input.substr(1));
  } else {
    LoadSaveLoad(input, "aliases.yaml", "aliases", qov::config::ParseAliases,
                 qov::config::EncodeAliases);
  }
  return 0;
}
