#include "platform/shell.h"

namespace qov::platform {

std::string EscapeSingleQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out;
}

std::string ShellQuote(std::string_view text) { return "'" + EscapeSingleQuoted(text) + "'"; }

}  // namespace qov::platform
