// One step of UTF-8 decoding, strict: overlong forms, surrogates and values past U+10FFFF are
// malformed, as are truncated sequences.
#ifndef QOV_PLATFORM_UTF8_H_
#define QOV_PLATFORM_UTF8_H_

#include <cstddef>
#include <string_view>

namespace qov::platform {

struct Rune {
  char32_t value = 0;      // the code point; the byte itself when malformed
  std::size_t length = 1;  // bytes taken from the text: 1 for a malformed byte
  bool valid = false;
};

// Decodes the sequence at the front of a non-empty text.
Rune DecodeRune(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_UTF8_H_
