// FIGlet rendering. The program's banner is rendered with this when the program is built.
#ifndef QOV_PLATFORM_FIGLET_FIGLET_H_
#define QOV_PLATFORM_FIGLET_FIGLET_H_

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qov::platform::figlet {

// Renders `text` in the FIGlet font given as the bytes of an .flf file: the rows top to bottom,
// each the characters' rows joined with the hard blank turned into a space and trailing spaces
// trimmed. A row at or below the font's baseline that holds only blanks is dropped. Strict: a
// character outside printable ASCII fails with "invalid input."; otherwise it becomes '?'.
std::expected<std::vector<std::string>, std::string> Render(std::string_view font,
                                                            std::string_view text, bool strict);

}  // namespace qov::platform::figlet

#endif  // QOV_PLATFORM_FIGLET_FIGLET_H_
