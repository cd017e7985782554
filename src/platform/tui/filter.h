// Narrowing a list by typed characters: a case-insensitive subsequence match on an item's main or
// secondary text, scored so that prefix and contiguous matches come before scattered ones.
#ifndef QOV_PLATFORM_TUI_FILTER_H_
#define QOV_PLATFORM_TUI_FILTER_H_

#include <string>
#include <string_view>
#include <vector>

namespace qov::platform::tui {

// A text as the filter compares it: one lower-cased code point per character as the list draws
// it (a byte that is not UTF-8 counts as one character).
std::u32string FoldText(std::string_view utf8);

// An item's two texts, folded once when filtering starts.
struct FilterTexts {
  std::u32string main;
  std::u32string secondary;
};

// The indices of the items that match `pattern` (folded), best first; equal scores keep the
// items' order. An empty pattern matches every item in order.
std::vector<int> FilterItems(std::u32string_view pattern, const std::vector<FilterTexts>& items);

// The character positions in `text` (folded) that the pattern matches, for highlighting; empty
// when it does not match.
std::vector<int> MatchedPositions(std::u32string_view pattern, std::u32string_view text);

}  // namespace qov::platform::tui

#endif  // QOV_PLATFORM_TUI_FILTER_H_
