/*
 * Draws UTF-8 text on the curses screen in one of four styles. InitStyles settles whether colours
 * are used, and each draw turns its style into attributes by that shared flag. Text passes through
 * FitText, which decodes it and clips it by display columns, and then to DrawRun, the one place
 * that writes to the screen.
 */
#include "platform/tui/text.h"

#include <algorithm>
#include <cwchar>

#include "platform/tui/curses_library.h"

namespace qov::platform::tui {
namespace {

// Curses keeps pair 0 for the terminal's default colours, so the numbers start at 1.
enum Pair : short { kPairMain = 1, kPairSecondary, kPairShortcut, kPairSelected };

bool colours = false;

attr_t Attributes(Style style) {
  switch (style) {
    case Style::kMain:
      return colours ? COLOR_PAIR(kPairMain) : A_NORMAL;
    case Style::kSecondary:
      return colours ? COLOR_PAIR(kPairSecondary) : A_NORMAL;
    case Style::kShortcut:
      return colours ? COLOR_PAIR(kPairShortcut) : A_NORMAL;
    case Style::kSelected:
      return colours ? COLOR_PAIR(kPairSelected) : A_REVERSE;
  }
  return A_NORMAL;
}

void DrawRun(int row, int column, std::wstring_view text, attr_t attrs) {
  const CursesApi& curses = Curses();
  WINDOW* screen = *curses.standard_screen;
  curses.attributes_on(screen, attrs, nullptr);
  curses.add_wide_text_at(screen, row, column, text.data(), static_cast<int>(text.size()));
  curses.attributes_off(screen, attrs, nullptr);
}

}  // namespace

void InitStyles() {
  const CursesApi& curses = Curses();
  colours = curses.has_colours();
  if (!colours) return;
  curses.start_colours();
  // Lets -1 below stand for the terminal's own background, so it comes after the start of colours
  // and before the pairs.
  curses.use_default_colours();
  curses.init_colour_pair(kPairMain, COLOR_WHITE, -1);
  curses.init_colour_pair(kPairSecondary, COLOR_GREEN, -1);
  curses.init_colour_pair(kPairShortcut, COLOR_YELLOW, -1);
  curses.init_colour_pair(kPairSelected, COLOR_BLACK, COLOR_WHITE);
}

std::wstring FitText(std::string_view utf8, int width) {
  std::wstring out;
  std::mbstate_t state{};
  int used = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    wchar_t ch = 0;
    size_t n = std::mbrtowc(&ch, utf8.data() + pos, utf8.size() - pos, &state);
    // A malformed byte, or one of a sequence cut off at the end, becomes U+FFFD on its own. The
    // state is reset because it is unspecified after an error.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      ch = L'\uFFFD';
      n = 1;
      state = std::mbstate_t{};
    } else if (n == 0) {
      n = 1;  // an embedded NUL
    }
    pos += n;
    int w = wcwidth(ch);
    if (w < 0) {
      ch = L'?';
      w = 1;
    }
    // Columns are counted, not characters: with one column left a two-column character ends the
    // text, while a zero-width combining mark still fits.
    if (used + w > width) break;
    used += w;
    out.push_back(ch);
  }
  return out;
}

void DrawText(int row, int column, int width, std::string_view utf8, Style style,
              const std::vector<int>& marks) {
  if (width <= 0) return;
  std::wstring text = FitText(utf8, width);
  if (marks.empty()) {
    DrawText(row, column, text, style);
    return;
  }
  // Plain runs and marked characters in turn, each at its own display column.
  int x = column;
  // The marks must ascend, since this index never goes back: {0, 2} on "list" emphasises the l and
  // the s.
  std::size_t mark = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    while (mark < marks.size() && marks[mark] < static_cast<int>(i)) ++mark;
    bool marked = mark < marks.size() && marks[mark] == static_cast<int>(i);
    DrawRun(row, x, {&text[i], 1}, Attributes(style) | (marked ? A_BOLD | A_UNDERLINE : A_NORMAL));
    x += std::max(wcwidth(text[i]), 0);
  }
}

void DrawText(int row, int column, std::wstring_view text, Style style) {
  DrawRun(row, column, text, Attributes(style));
}

}  // namespace qov::platform::tui
