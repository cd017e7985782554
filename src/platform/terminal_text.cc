/*
 * Decodes text one character at a time and copies it through, except for control characters and
 * undecodable bytes, which become printable escapes.
 */
#include "platform/terminal_text.h"

#include <unistd.h>

#include <cstdio>

#include "platform/utf8.h"

namespace qov::platform {

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (size_t i = 0; i < text.size();) {
    Rune decoded = DecodeRune(text.substr(i));
    unsigned long rune = decoded.value;
    size_t n = decoded.length;
    // Only one byte is skipped, so decoding resumes right behind a stray 0xFF, written as \xff.
    if (!decoded.valid) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += escape;
      i += 1;
      continue;
    }
    bool control = (rune < 0x20 && rune != '\n' && rune != '\t') || (rune >= 0x7F && rune < 0xA0);
    if (!control) {
      out.append(text.substr(i, n));
    } else if (rune < 0x80) {
      std::snprintf(escape, sizeof escape, "\\x%02lx", rune);
      out += escape;
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04lx", rune);
      out += escape;
    }
    i += n;
  }
  return out;
}

std::string ForStandardOutput(std::string_view text) {
  return ::isatty(STDOUT_FILENO) == 1 ? EscapeControls(text) : std::string(text);
}

}  // namespace qov::platform
