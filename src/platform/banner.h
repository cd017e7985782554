// FIGlet rendering for the program's banner.
#ifndef QOV_PLATFORM_BANNER_H_
#define QOV_PLATFORM_BANNER_H_

#include <expected>
#include <string>
#include <string_view>

namespace qov::platform {

// The "doh" FIGlet font, embedded at build time.
extern const std::string_view kDohFont;

// Renders `text` in the FIGlet font given as the bytes of an .flf file. Each kept row is
// wrapped in the ANSI colour (e.g. "green") and a reset, and ends with a newline. Rows at or
// below the font's baseline that hold only blanks are dropped; trailing spaces are trimmed.
// Strict: a character outside printable ASCII fails with "invalid input.".
std::expected<std::string, std::string> RenderFiglet(std::string_view font, std::string_view text,
                                                     std::string_view color, bool strict);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_BANNER_H_
