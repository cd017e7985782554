/*
 * Picks near misses for a mistyped subcommand: children of the parent that are neither hidden nor
 * kept out of suggestions, and whose names lie within two edits of the typed word or start with
 * it, letter case ignored both ways.
 */
#include <algorithm>
#include <cctype>

#include "cli/internal.h"

namespace qov::cli::internal {

int EditDistance(std::string_view a, std::string_view b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                  std::tolower(static_cast<unsigned char>(b[j - 1]));
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (same ? 0 : 1)});
    }
    // After the swap prev is the finished row, so the result is read from it; an empty a leaves it
    // at b.size().
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::vector<std::string> Suggestions(const Command& parent, std::string_view typed) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  std::string typed_lower = lower(typed);
  std::vector<std::string> out;
  for (const auto& c : parent.commands()) {
    if (c->hidden || !c->suggested) continue;
    std::string name = c->Name();
    // An empty typed word is a prefix of every name and so lets them all through.
    if (EditDistance(typed, name) <= 2 || lower(name).starts_with(typed_lower)) {
      out.push_back(name);
    }
  }
  return out;
}

}  // namespace qov::cli::internal
