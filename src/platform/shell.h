// Quoting text for bash.
#ifndef QOV_PLATFORM_SHELL_H_
#define QOV_PLATFORM_SHELL_H_

#include <string>
#include <string_view>

namespace qov::platform {

// The text as one bash word: in single quotes, with each ' written as '\''.
std::string ShellQuote(std::string_view text);

// The text as one bash word, written as it is when every character is plain (ASCII letters,
// digits and "@%+=:,./-_", none of which bash treats specially), else as ShellQuote gives it.
// The empty text is ''.
std::string ShellWord(std::string_view text);

// The text as it may stand between single quotes that the caller writes: each ' becomes '\''.
std::string EscapeSingleQuoted(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_SHELL_H_
