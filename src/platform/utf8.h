// UTF-8: the one decoding step, and the strict reading on top of it, in which overlong forms,
// surrogates, values past U+10FFFF and truncated sequences are malformed.
#ifndef QOV_PLATFORM_UTF8_H_
#define QOV_PLATFORM_UTF8_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace qov::platform {

// The sequence at the front of a text as its lead byte announces it, before any check: what
// DecodeRune and the lenient readers (RE2's stepping over a character, case folding of typed
// names, the list filter) share, each judging the result by its own rules.
struct Utf8Sequence {
  // The lead byte's bits, then the low six bits of each byte after it; for a sequence of one
  // byte, that byte.
  char32_t value = 0;
  // 2 to 4 for a lead byte C0 to F7 whose bytes the text holds; otherwise 1.
  std::size_t length = 1;
  bool continued = true;  // every byte after the lead is a continuation byte (10xxxxxx)
  bool shortest = true;   // no shorter sequence has the same value (not an overlong form)
};

// Reads the front of a non-empty text.
Utf8Sequence ReadUtf8Sequence(std::string_view text);

struct Rune {
  char32_t value = 0;      // the code point; the byte itself when malformed
  std::size_t length = 1;  // bytes taken from the text: 1 for a malformed byte
  bool valid = false;
};

// Decodes the sequence at the front of a non-empty text, strictly.
Rune DecodeRune(std::string_view text);

// The offset of the first byte of the first malformed sequence, or nullopt when the whole text
// is well-formed.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

// The length of `text` without a sequence cut short at its end (a lead byte followed by fewer
// continuation bytes than it announces), which a text read in pieces completes with the next.
std::size_t WholeUtf8Prefix(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_UTF8_H_
