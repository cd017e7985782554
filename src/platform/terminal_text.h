// Text from elsewhere (a server's answer) made harmless for a terminal.
#ifndef QOV_PLATFORM_TERMINAL_TEXT_H_
#define QOV_PLATFORM_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace qov::platform {

// The text with every control character but newline and tab written as an escape, so that it
// cannot retitle, clear or repaint a terminal: C0 bytes and DEL as \xNN, C1 characters as \uNNNN,
// and bytes that are not UTF-8 as \xNN. Everything else stays as it is.
std::string EscapeControls(std::string_view text);

// EscapeControls(text) when standard output is a terminal, the text unchanged otherwise.
std::string ForStandardOutput(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_TERMINAL_TEXT_H_
