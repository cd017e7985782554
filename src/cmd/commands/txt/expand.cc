/*
 * Splits a replacement text into pieces, each a literal followed by a group number, and later
 * joins them for each match. Parsing resolves names to numbers and checks them against the
 * expression, so expansion has no errors to report and needs only the match's offsets. Literal
 * text gathers in one open piece until a group reference closes it.
 */
#include "cmd/commands/txt/expand.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace qov::cmd::txt {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::expected<ReplacementTemplate, std::string> ReplacementTemplate::Parse(std::string_view text,
                                                                           const RE2& re) {
  const int groups = re.NumberOfCapturingGroups();
  auto numbered = [&](std::string_view digits) -> std::expected<int, std::string> {
    // Longer than any group count could be: refused below without overflowing.
    int n = digits.size() > 6 ? groups + 1 : std::stoi(std::string(digits));
    if (n > groups) {
      return std::unexpected("the replacement refers to group " + std::string(digits) +
                             ", but the expression has " + std::to_string(groups) +
                             (groups == 1 ? " group" : " groups"));
    }
    return n;
  };

  ReplacementTemplate t;
  Piece piece;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') {
      piece.literal += text[i];
      continue;
    }
    std::size_t at = i++;
    std::expected<int, std::string> group = -1;
    if (i < text.size() && text[i] == '$') {
      // The dollar joins the open literal and both characters are consumed, so "$$1" yields the
      // text "$1", not a group.
      piece.literal += '$';
      continue;
    }
    if (i < text.size() && IsDigit(text[i])) {
      // All digits that follow are taken: "$12" is group 12, even when only group 1 exists;
      // "${1}2" puts a 2 after group 1.
      std::size_t end = i;
      while (end < text.size() && IsDigit(text[end])) ++end;
      group = numbered(text.substr(i, end - i));
      i = end - 1;
    } else if (i < text.size() && text[i] == '{') {
      std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) {
        return std::unexpected("the replacement has \"${\" without \"}\" at byte " +
                               std::to_string(at + 1));
      }
      std::string_view name = text.substr(i + 1, close - i - 1);
      // An empty name must not pass as digits, since std::stoi throws on an empty string; "${}"
      // fails in the name lookup instead.
      if (!name.empty() && std::all_of(name.begin(), name.end(), IsDigit)) {
        group = numbered(name);
      } else {
        const std::map<std::string, int>& names = re.NamedCapturingGroups();
        auto found = names.find(std::string(name));
        if (found == names.end()) {
          return std::unexpected("the replacement refers to group \"" + std::string(name) +
                                 "\", which the expression does not name");
        }
        group = found->second;
      }
      i = close;
    } else {
      return std::unexpected("the replacement has a \"$\" at byte " + std::to_string(at + 1) +
                             " that names no group (write \"$$\" for a dollar sign)");
    }
    if (!group) return std::unexpected(group.error());
    piece.group = *group;
    t.pieces_.push_back(std::move(piece));
    piece = Piece();
  }
  // Holds the text after the last reference, possibly empty, with group -1.
  t.pieces_.push_back(std::move(piece));
  return t;
}

std::string ReplacementTemplate::Expand(std::string_view window, std::span<const int> match) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    out += piece.literal;
    if (piece.group < 0) continue;
    // Offsets come in pairs: group 1 of {2, 6, 3, 5} sits at index 2 and spans bytes 3 to 5. A
    // group beyond the span adds nothing.
    const auto at = 2 * static_cast<std::size_t>(piece.group);
    if (at + 1 < match.size() && match[at] >= 0) {
      out.append(window.substr(match[at], match[at + 1] - match[at]));
    }
  }
  return out;
}

}  // namespace qov::cmd::txt
