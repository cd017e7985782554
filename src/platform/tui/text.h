// Internal to the list widget: drawing UTF-8 text on the curses screen.
#ifndef QOV_PLATFORM_TUI_TEXT_H_
#define QOV_PLATFORM_TUI_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace qov::platform::tui {

enum class Style { kMain, kSecondary, kShortcut, kSelected };

// Sets up the colour pairs of the styles; without colours, the selection is shown reversed.
void InitStyles();

// The text's display columns, as many as fit into `width`, with characters that the terminal
// would act on (escape sequences, tabs) shown as '?'. Needs a UTF-8 LC_CTYPE.
std::wstring FitText(std::string_view utf8, int width);

// Draws the text at row, column, clipped to `width` columns; the characters at the positions in
// `marks` (counted as FitText counts them) are drawn emphasised.
void DrawText(int row, int column, int width, std::string_view utf8, Style style,
              const std::vector<int>& marks = {});
void DrawText(int row, int column, std::wstring_view text, Style style);

}  // namespace qov::platform::tui

#endif  // QOV_PLATFORM_TUI_TEXT_H_
