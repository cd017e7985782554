#include "platform/tui/filter.h"

#include <algorithm>
#include <cwctype>
#include <optional>

#include "platform/utf8.h"

namespace qov::platform::tui {
namespace {

char32_t Fold(char32_t ch) {
  if (ch < 0x80) return ch >= U'A' && ch <= U'Z' ? ch + (U'a' - U'A') : ch;
  return static_cast<char32_t>(std::towlower(static_cast<wint_t>(ch)));
}

bool IsWordCharacter(char32_t ch) {
  return (ch >= U'a' && ch <= U'z') || (ch >= U'0' && ch <= U'9') || ch > 0x7f;
}

// A prefix match scores highest, then a contiguous one at the start of a word, then one inside a
// word (earlier is better), then a scattered one (fewer characters skipped is better).
std::optional<int> Score(std::u32string_view pattern, std::u32string_view text) {
  if (pattern.empty()) return 0;
  std::size_t at = text.find(pattern);
  if (at != std::u32string_view::npos) {
    if (at == 0) return 4000;
    if (!IsWordCharacter(text[at - 1]))
      return 3000 - static_cast<int>(std::min<std::size_t>(at, 999));
    return 2000 - static_cast<int>(std::min<std::size_t>(at, 999));
  }
  std::size_t matched = 0;
  std::size_t first = 0;
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < text.size() && matched < pattern.size(); ++i) {
    if (text[i] == pattern[matched]) {
      if (matched == 0) first = i;
      ++matched;
    } else if (matched > 0) {
      ++skipped;
    }
  }
  if (matched < pattern.size()) return std::nullopt;
  return 1000 - static_cast<int>(std::min<std::size_t>(skipped + first, 999));
}

}  // namespace

std::u32string FoldText(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(Fold(lead));
      ++i;
      continue;
    }
    // Any complete sequence from a lead byte that can start a well-formed one counts; its value
    // is not checked further.
    Utf8Sequence sequence = ReadUtf8Sequence(utf8.substr(i));
    if (sequence.length == 1 || !sequence.continued || lead < 0xC2 || lead > 0xF4) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(Fold(sequence.value));
    i += sequence.length;
  }
  return out;
}

std::vector<int> FilterItems(std::u32string_view pattern, const std::vector<FilterTexts>& items) {
  struct Scored {
    int score;
    int index;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::optional<int> main = Score(pattern, items[i].main);
    std::optional<int> secondary = Score(pattern, items[i].secondary);
    if (!main && !secondary) continue;
    // The main text is what the user names an item by: it wins a tie with the secondary.
    int score = std::max(main ? *main * 2 + 1 : 0, secondary ? *secondary * 2 : 0);
    scored.push_back({score, static_cast<int>(i)});
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  std::vector<int> indices;
  indices.reserve(scored.size());
  for (const Scored& s : scored) indices.push_back(s.index);
  return indices;
}

std::vector<int> MatchedPositions(std::u32string_view pattern, std::u32string_view text) {
  std::vector<int> positions;
  if (pattern.empty()) return positions;
  std::size_t at = text.find(pattern);
  if (at != std::u32string_view::npos) {
    for (std::size_t k = 0; k < pattern.size(); ++k) positions.push_back(static_cast<int>(at + k));
    return positions;
  }
  std::size_t matched = 0;
  for (std::size_t i = 0; i < text.size() && matched < pattern.size(); ++i) {
    if (text[i] == pattern[matched]) {
      positions.push_back(static_cast<int>(i));
      ++matched;
    }
  }
  if (matched < pattern.size()) positions.clear();
  return positions;
}

}  // namespace qov::platform::tui
