/*
 * Decodes and checks UTF-8. ReadUtf8Sequence gathers the bits of one sequence and notes what is
 * odd about them, DecodeRune turns those notes into a strict verdict, and FindInvalidUtf8 walks a
 * whole text with it. WholeUtf8Prefix works alone, backwards from the end of the text.
 */
#include "platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace qov::platform {

Utf8Sequence ReadUtf8Sequence(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  if (length > text.size()) length = 1;
  Utf8Sequence s{lead, length};
  if (length == 1) return s;
  // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. E2 82 AC
  // gives 2, then 0x82, then 0x20AC.
  s.value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    s.continued = s.continued && (byte(i) & 0xC0) == 0x80;
    s.value = (s.value << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length: C0 80 yields 0, below the 0x80 where two bytes begin to be needed, so it is
  // overlong.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  s.shortest = s.value >= kLeast[length];
  return s;
}

Rune DecodeRune(std::string_view text) {
  Utf8Sequence s = ReadUtf8Sequence(text);
  if (s.length == 1) return {s.value, 1, s.value < 0x80};
  bool surrogate = s.value >= 0xD800 && s.value <= 0xDFFF;
  if (!s.continued || !s.shortest || surrogate || s.value > 0x10FFFF) {
    return {static_cast<unsigned char>(text[0]), 1, false};
  }
  return {s.value, s.length, true};
}

std::optional<std::size_t> FindInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // ASCII runs are most of any YAML file: skip them without decoding, eight bytes at a time.
    std::uint64_t word;
    if (i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    Rune rune = DecodeRune(text.substr(i));
    if (!rune.valid) return i;
    i += rune.length;
  }
  return std::nullopt;
}

std::size_t WholeUtf8Prefix(std::string_view text) {
  // A sequence is at most four bytes: its lead byte is among the last three.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // For 61 E2 82 the E2 is found two bytes back but announces three, so the result is 1.
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace qov::platform
