// Settings files: whatever loads must save, and what is saved must load back as the same
// settings. Also, settings made of fuzzed values must either save and read back the same, or be
// refused because a value is not UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../common/round_trip.h"
#include "config/codec.h"
#include "config/settings_table.h"
#include "platform/utf8.h"

namespace {

using qov::config::Settings;

// Values separated by NUL bytes fill the text fields in table order; the first byte sets the
// boolean.
void ValuesRoundTrip(std::string_view data) {
  Settings settings;
  settings.Secenv.LocalInit = !data.empty() && (data[0] & 1);
  if (!data.empty()) data.remove_prefix(1);
  bool all_utf8 = true;
  for (const auto& field : qov::config::kSettingFields) {
    if (field.text == nullptr) continue;
    auto end = data.find('\0');
    std::string_view value = data.substr(0, end);
    *field.text(settings) = std::string(value);
    all_utf8 = all_utf8 && !qov::platform::FindInvalidUtf8(value);
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
  }
  auto saved = qov::config::EncodeSettings(settings);
  if (all_utf8 && !saved) Fail("UTF-8 settings refused: " + saved.error());
  if (!all_utf8 && saved) Fail("settings that are not UTF-8 were saved:\n" + *saved);
  if (!saved) return;
  auto again = qov::config::ParseSettings(*saved, "settings.yaml");
  if (!again || !(*again == settings)) Fail("saved values load differently:\n" + *saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] == '\x01') {
    ValuesRoundTrip(input.substr(1));
  } else {
    LoadSaveLoad(input, "settings.yaml", "settings", qov::config::ParseSettings,
                 qov::config::EncodeSettings);
  }
  return 0;
}
