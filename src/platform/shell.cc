/*
 * Turns text into single bash words, left bare where no character needs quoting.
 */
#include "platform/shell.h"

#include <algorithm>

namespace qov::platform {

std::string EscapeSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') {
      // Bash has no escape inside single quotes, so this closes them, adds \' and reopens: it's
      // becomes it'\''s.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShellQuote(std::string_view text) { return "'" + EscapeSingleQuoted(text) + "'"; }

std::string ShellWord(std::string_view text) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
  };
  // all_of is true for empty text, which written bare would be no word at all.
  if (!text.empty() && std::ranges::all_of(text, plain)) return std::string(text);
  return ShellQuote(text);
}

}  // namespace qov::platform
