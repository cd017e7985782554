#include "cmd/commands/kubectl/previous_state.h"

#include <string>

namespace qov::cmd::kubectl {

std::expected<nlohmann::json, std::string> ParsePreviousState(std::string_view text,
                                                              const std::string& path) {
  using nlohmann::json;
  std::string refusal;
  // The parser walks any depth without recursion; what it builds is kept only while the text
  // keeps to the form, so a hostile nesting never becomes a tree (whose printing would recurse).
  auto keep = [&](int depth, json::parse_event_t event, json& parsed) {
    if (!refusal.empty()) return false;
    if (depth > kMaxPreviousStateDepth) {
      refusal = "nested deeper than " + std::to_string(kMaxPreviousStateDepth) + " levels";
    } else if (event == json::parse_event_t::array_start ||
               (event == json::parse_event_t::value && !parsed.is_string() && !parsed.is_object() &&
                !parsed.is_discarded())) {
      refusal = "a value that is neither an object nor a string";
    }
    return refusal.empty();
  };
  json state = json::parse(text, keep, /*allow_exceptions=*/false);
  if (!refusal.empty()) {
    return std::unexpected(path + ": not in the form this program writes (" + refusal + ")");
  }
  if (state.is_discarded() || !state.is_object()) {
    return std::unexpected(path + ": not in the form this program writes");
  }
  return state;
}

}  // namespace qov::cmd::kubectl
