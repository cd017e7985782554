// UTF-8, strict: overlong forms, surrogates, values past U+10FFFF and truncated sequences are
// malformed.
#ifndef QOV_PLATFORM_UTF8_H_
#define QOV_PLATFORM_UTF8_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace qov::platform {

struct Rune {
  char32_t value = 0;      // the code point; the byte itself when malformed
  std::size_t length = 1;  // bytes taken from the text: 1 for a malformed byte
  bool valid = false;
};

// Decodes the sequence at the front of a non-empty text.
Rune DecodeRune(std::string_view text);

// The offset of the first byte of the first malformed sequence, or nullopt when the whole text
// is well-formed.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

// The length of `text` without a sequence cut short at its end (a lead byte followed by fewer
// continuation bytes than it announces), which a text read in pieces completes with the next.
std::size_t WholeUtf8Prefix(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_UTF8_H_
