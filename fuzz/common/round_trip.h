// What the configuration fuzz targets share: a failure stops the run where libFuzzer sees it,
// and whatever loads must save and load back the same.
#ifndef QOV_FUZZ_COMMON_ROUND_TRIP_H_
#define QOV_FUZZ_COMMON_ROUND_TRIP_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// `what` names the file's content in messages ("aliases", "settings").
template <class ParseFn, class EncodeFn>
void LoadSaveLoad(std::string_view text, std::string_view name, const std::string& what,
                  ParseFn parse, EncodeFn encode) {
  auto loaded = parse(text, name);
  if (!loaded) return;
  auto saved = encode(*loaded);
  if (!saved) Fail("loaded " + what + " do not save: " + saved.error());
  auto again = parse(*saved, name);
  if (!again) Fail("saved " + what + " do not load: " + again.error() + "\n" + *saved);
  if (!(*again == *loaded)) Fail("saved " + what + " load differently:\n" + *saved);
}

#endif  // QOV_FUZZ_COMMON_ROUND_TRIP_H_
