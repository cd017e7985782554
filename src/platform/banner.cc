#include "platform/banner.h"

#include <sstream>
#include <vector>

namespace qov::platform {
namespace {

std::string_view AnsiColor(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kColors[] = {
      {"red", "\033[31m"},    {"green", "\033[32m"}, {"yellow", "\033[33m"}, {"blue", "\033[34m"},
      {"purple", "\033[35m"}, {"cyan", "\033[36m"},  {"gray", "\033[37m"},   {"white", "\033[97m"},
  };
  for (const auto& [key, code] : kColors) {
    if (key == name) return code;
  }
  return {};
}

struct Font {
  char hardblank = '$';
  int height = 0;
  int baseline = 0;
  std::vector<std::vector<std::string>> glyphs;  // code points 32..126
};

std::expected<Font, std::string> ParseFont(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    auto nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
  header >> font.height >> font.baseline >> max_length >> old_layout >> comment_lines;
  if (!header || font.height <= 0) return std::unexpected(std::string("bad FIGlet header"));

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

std::expected<std::string, std::string> RenderFiglet(std::string_view font_bytes,
                                                     std::string_view text, std::string_view color,
                                                     bool strict) {
  auto font = ParseFont(font_bytes);
  if (!font) return std::unexpected(font.error());
  std::string_view start = AnsiColor(color);
  std::string_view reset = start.empty() ? "" : "\033[0m";

  std::string out;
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
    if (r >= font->baseline && blank) continue;
    row.erase(row.find_last_not_of(' ') + 1);
    out += start;
    out += row;
    out += reset;
    out += '\n';
  }
  return out;
}

}  // namespace qov::platform
