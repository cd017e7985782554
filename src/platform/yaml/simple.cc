#include <algorithm>
#include <cstring>

#include "platform/yaml/yaml.h"

namespace qov::platform::yaml {
namespace {

// A first character that makes a plain scalar something else, or that YAML reserves. A leading
// '-' may start a sequence entry, '.' a document end and "<<" a merge: left to the parser too.
bool StartsIndicator(char c) { return std::strchr("?:,[]{}#&*!|>'\"%@`-.<", c) != nullptr; }

bool IsSimpleKey(std::string_view key) {
  return !key.empty() && !StartsIndicator(key.front()) &&
         key.find_first_of(" #") == std::string_view::npos;
}

std::optional<SimplePair> SimpleValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value.front() == '"') {
    if (value.size() < 2 || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    if (value.find_first_of("\"\\") != std::string_view::npos) return std::nullopt;
    return SimplePair{.group = {}, .key = {}, .text = value, .plain = false};
  }
  if (StartsIndicator(value.front()) || !ReadsBackPlain(value)) return std::nullopt;
  return SimplePair{.group = {}, .key = {}, .text = value, .plain = true};
}

}  // namespace

std::optional<std::vector<SimplePair>> ReadSimpleDocument(std::string_view text) {
  std::vector<SimplePair> pairs;
  if (text == "{}" || text == "{}\n") return pairs;
  for (char c : text) {
    if ((c < 0x20 || c > 0x7e) && c != '\n') return std::nullopt;
  }
  pairs.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
  std::string_view group;  // the open top-level "key:" line's key
  bool group_has_pairs = false;
  std::size_t indent = 0;  // of the open group's pairs, once the first has set it
  auto close_group = [&] {
    // "key:" with nothing under it is a key without a value.
    if (!group.empty() && !group_has_pairs)
      pairs.push_back({.group = {}, .key = group, .text = {}, .plain = true});
    group = {};
    group_has_pairs = false;
    indent = 0;
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    std::size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string_view::npos) return std::nullopt;
    if (spaces == 0) {
      close_group();
    } else if (group.empty() || (indent != 0 && spaces != indent)) {
      return std::nullopt;
    }
    line.remove_prefix(spaces);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, colon);
    std::string_view rest = line.substr(colon + 1);
    if (!IsSimpleKey(key)) return std::nullopt;
    if (rest.empty()) {
      if (spaces != 0) return std::nullopt;  // a mapping two levels down, or a null in a group
      group = key;
      continue;
    }
    if (rest.front() != ' ') return std::nullopt;
    std::optional<SimplePair> value = SimpleValue(rest.substr(1));
    if (!value) return std::nullopt;
    value->key = key;
    if (spaces != 0) {
      value->group = group;
      group_has_pairs = true;
      indent = spaces;
    }
    pairs.push_back(*value);
  }
  close_group();
  return pairs;
}

}  // namespace qov::platform::yaml
