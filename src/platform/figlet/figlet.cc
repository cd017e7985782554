/*
 * Turns a FIGlet font and a text into lines of ASCII art. The font is parsed afresh on each Render
 * call into owned strings, so nothing outlives the call except the returned rows. Glyphs are
 * stored by code point less 32, and rendering walks the output row by row, taking that row from
 * each character's glyph in turn.
 */
#include "platform/figlet/figlet.h"

#include <sstream>

namespace qov::platform::figlet {
namespace {

struct Font {
  char hardblank = '$';
  int height = 0;
  int baseline = 0;  // rows from the top down to the baseline, the baseline row included
  std::vector<std::vector<std::string>> glyphs;  // code points 32..126
};

std::expected<Font, std::string> ParseFont(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    auto nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // These views point into the caller's bytes; only the rows kept in the glyphs are copied.
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    bytes.remove_prefix(nl + 1);
  }
  if (lines.empty() || lines[0].size() < 6 || lines[0].substr(0, 5) != "flf2a") {
    return std::unexpected(std::string("not a FIGlet font"));
  }
  Font font;
  font.hardblank = lines[0][5];
  std::istringstream header{std::string(lines[0].substr(6))};
  int max_length = 0, old_layout = 0, comment_lines = 0;
  // The two unused numbers are read to reach the comment count; a header missing any of the five
  // is refused.
  header >> font.height >> font.baseline >> max_length >> old_layout >> comment_lines;
  if (!header || font.height <= 0 || font.baseline <= 0 || font.baseline > font.height) {
    return std::unexpected(std::string("bad FIGlet header"));
  }

  size_t at = 1 + static_cast<size_t>(comment_lines);
  for (int code = 32; code <= 126; ++code) {
    if (at + static_cast<size_t>(font.height) > lines.size()) {
      return std::unexpected(std::string("FIGlet font ends early"));
    }
    std::vector<std::string> rows;
    for (int r = 0; r < font.height; ++r) {
      std::string_view row = lines[at++];
      // Each row ends with one or more end marks: the row's last character, repeated.
      if (!row.empty()) {
        char mark = row.back();
        while (!row.empty() && row.back() == mark) row.remove_suffix(1);
      }
      rows.emplace_back(row);
    }
    font.glyphs.push_back(std::move(rows));
  }
  return font;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> Render(std::string_view font_bytes,
                                                            std::string_view text, bool strict) {
  auto font = ParseFont(font_bytes);
  if (!font) return std::unexpected(font.error());

  std::vector<std::string> rows;
  for (int r = 0; r < font->height; ++r) {
    std::string row;
    for (char ch : text) {
      int code = static_cast<unsigned char>(ch);
      if (code < 32 || code > 126) {
        if (strict) return std::unexpected(std::string("invalid input."));
        code = '?';
      }
      for (char c : font->glyphs[static_cast<size_t>(code - 32)][static_cast<size_t>(r)]) {
        row.push_back(c == font->hardblank ? ' ' : c);
      }
    }
    bool blank = row.find_first_not_of(" \t") == std::string::npos;
    // With height 6 and baseline 5, blank rows 4 and 5 are dropped, while blank rows above stay as
    // empty strings.
    if (r + 1 >= font->baseline && blank) continue;
    // For an all-blank row, npos + 1 wraps to 0 and everything is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace qov::platform::figlet
