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

Value ScalarValue(std::string_view text, bool plain) {
  return {.text = text,
          .node = {},
          .kind = IsNullScalar(text, plain) ? Node::Kind::kNull : Node::Kind::kScalar,
          .plain = plain};
}

std::optional<Value> SimpleValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  if (value.front() == '"') {
    if (value.size() < 2 || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    if (value.find_first_of("\"\\") != std::string_view::npos) return std::nullopt;
    return ScalarValue(value, false);
  }
  if (StartsIndicator(value.front()) || !ReadsBackPlain(value)) return std::nullopt;
  return ScalarValue(value, true);
}

}  // namespace

std::optional<FlatDocument> ReadSimpleDocument(std::string_view text) {
  FlatDocument doc;
  if (text == "{}" || text == "{}\n") {
    doc.root.kind = Node::Kind::kMapping;
    return doc;
  }
  for (char c : text) {
    if ((c < 0x20 || c > 0x7e) && c != '\n') return std::nullopt;
  }
  std::vector<FlatPair>& pairs = doc.pairs;
  pairs.reserve(static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1);
  // The open top-level "key:" line's key and its pair, which stays null ("key:" with nothing
  // under it is a key without a value) until a line under it makes it a mapping.
  std::string_view group;
  std::size_t group_pair = 0;
  std::size_t indent = 0;  // of the open group's pairs, once the first has set it
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    std::size_t spaces = line.find_first_not_of(' ');
    if (spaces == std::string_view::npos) return std::nullopt;
    if (spaces == 0) {
      group = {};
      indent = 0;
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
      group_pair = pairs.size();
      pairs.push_back({.group = {}, .key = key, .value = {}});
      continue;
    }
    if (rest.front() != ' ') return std::nullopt;
    std::optional<Value> value = SimpleValue(rest.substr(1));
    if (!value) return std::nullopt;
    if (spaces != 0) {
      pairs[group_pair].value.kind = Node::Kind::kMapping;
      indent = spaces;
    }
    pairs.push_back(
        {.group = spaces != 0 ? group : std::string_view(), .key = key, .value = *value});
  }
  if (!pairs.empty()) doc.root.kind = Node::Kind::kMapping;
  return doc;
}

}  // namespace qov::platform::yaml
