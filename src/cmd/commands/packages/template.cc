/*
 * Expands command-line templates in one pass from left to right. Literal text is copied up to the
 * next "{{", the action up to "}}" is checked and looked up through the caller's function, and the
 * scan goes on behind it. The first error ends the expansion and the partial output is dropped.
 */
#include "cmd/commands/packages/template.h"

#include <algorithm>
#include <cctype>

namespace qov::cmd::packages {
namespace {

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::expected<std::string, std::string> ExpandTemplate(std::string_view tmpl,
                                                       const FieldLookup& field) {
  std::string out;
  out.reserve(tmpl.size());
  size_t pos = 0;
  while (pos < tmpl.size()) {
    size_t open = tmpl.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(tmpl.substr(pos));
      break;
    }
    out.append(tmpl.substr(pos, open - pos));
    size_t close = tmpl.find("}}", open + 2);
    if (close == std::string_view::npos) {
      return std::unexpected("unclosed action at offset " + std::to_string(open));
    }
    std::string_view action = TrimBlanks(tmpl.substr(open + 2, close - open - 2));
    // An empty action, as in "{{}}", must not be cut at 1, since substr throws beyond the end. The
    // size test below rejects a lone ".", whose empty name would pass all_of.
    std::string_view name = action.substr(action.empty() ? 0 : 1);
    bool is_field = action.size() > 1 && action.front() == '.' &&
                    std::all_of(name.begin(), name.end(), IsIdentifierChar);
    if (!is_field) {
      return std::unexpected("bad action \"{{" +
                             std::string(tmpl.substr(open + 2, close - open - 2)) +
                             "}}\": only fields such as .Prefix are allowed");
    }
    std::optional<std::string_view> value = field(name);
    if (!value) return std::unexpected("can't evaluate field " + std::string(name));
    out.append(*value);
    // Scanning resumes in the template, not in the output, so a "{{" inside a value stays literal.
    // In "{{ .Prefix }} list", close is 11 and the scan goes on at 13.
    pos = close + 2;
  }
  return out;
}

}  // namespace qov::cmd::packages
