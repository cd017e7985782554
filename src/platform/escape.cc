#include "platform/escape.h"

#include <cstdio>

#include "platform/utf8.h"

namespace qov::platform {
namespace {

// Characters that move the cursor, reorder or hide text on a terminal without being visible:
// C1 controls, line and paragraph separators, bidirectional overrides and isolates, the BOM.
bool Invisible(char32_t rune) {
  return (rune >= 0x80 && rune <= 0x9F) || rune == 0x2028 || rune == 0x2029 ||
         (rune >= 0x202A && rune <= 0x202E) || (rune >= 0x2066 && rune <= 0x2069) || rune == 0xFEFF;
}

void AppendHex(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    Rune rune = DecodeRune(text);
    std::string_view bytes = text.substr(0, rune.length);
    text.remove_prefix(rune.length);
    if (!rune.valid) {
      AppendHex(out, "\\x%02x", rune.value);
      continue;
    }
    switch (rune.value) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (rune.value < 0x20 || rune.value == 0x7f) {
          AppendHex(out, "\\x%02x", rune.value);
        } else if (Invisible(rune.value)) {
          AppendHex(out, "\\u%04x", rune.value);
        } else {
          out += bytes;
        }
    }
  }
  return out + "\"";
}

}  // namespace qov::platform
