// Feeds arbitrary bytes to the reader of kube-previous.json. Beyond not crashing, hanging or
// growing without bound (libFuzzer's -timeout and -rss_limit_mb), a state it takes keeps to the
// form's depth and reads back the same once written as the switches write it, and a refusal is
// one line that names the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/commands/kubectl/previous_state.h"

namespace {

using nlohmann::json;
using qov::cmd::kubectl::kMaxPreviousStateDepth;
using qov::cmd::kubectl::ParsePreviousState;

constexpr char kPath[] = "/home/u/.qov/kube-previous.json";

void Check(bool ok, const char* what, const std::string& detail) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

int Depth(const json& node) {
  if (!node.is_object()) return 0;
  int deepest = 0;
  for (const auto& [key, value] : node.items()) deepest = std::max(deepest, Depth(value));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto state = ParsePreviousState(text, kPath);
  if (!state) {
    const std::string& error = state.error();
    Check(error.starts_with(std::string(kPath) + ": "), "a refusal that does not name the file",
          error);
    Check(error.find('\n') == std::string::npos, "a refusal of more than one line", error);
    return 0;
  }
  Check(state->is_object(), "a state that is no object", state->dump());
  Check(Depth(*state) <= kMaxPreviousStateDepth + 1, "a state deeper than the bound",
        std::to_string(Depth(*state)));
  std::string written = state->dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  auto again = ParsePreviousState(written, kPath);
  Check(again.has_value(), "what the switches write is refused",
        again ? "" : again.error() + "\n" + written);
  Check(*again == *state, "what the switches write reads back otherwise", written);
  return 0;
}
