#include "platform/terminal_text.h"

#include <unistd.h>

#include <cstdio>

namespace qov::platform {
namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none, and its code point.
size_t Utf8Sequence(std::string_view text, size_t i, unsigned long& rune) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  unsigned c = byte(0);
  size_t n = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  rune = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    rune = rune << 6 | (byte(k) & 0x3F);
  }
  static constexpr unsigned long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (rune < kMin[n] || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (size_t i = 0; i < text.size();) {
    unsigned long rune = 0;
    size_t n = Utf8Sequence(text, i, rune);
    if (n == 0) {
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
