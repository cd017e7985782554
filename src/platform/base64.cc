/*
 * Converts between bytes and padded base64 text, three bytes to four characters, through a 24-bit
 * group held in an integer. Decoding is strict: a character outside the alphabet or a misplaced
 * '=' yields nullopt.
 */
#include "platform/base64.h"

#include <cstdint>

namespace qov::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view data) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    std::size_t left = data.size() - i;
    // Missing bytes stay zero: "M" (0x4D) makes 0x4D0000, sextets 19 and 16, hence "TQ==".
    std::uint32_t n = static_cast<unsigned char>(data[i]) << 16;
    if (left > 1) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (left > 2) n |= static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += left > 1 ? kAlphabet[(n >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  // Empty text passes and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int padding = 0;
    // Padding counts only in the last group; elsewhere '=' reaches SextetOf and fails.
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t n = 0;
    for (int j = 0; j < 4; ++j) {
      int sextet = j < 4 - padding ? SextetOf(text[i + j]) : 0;
      if (sextet < 0) return std::nullopt;
      n = n << 6 | static_cast<std::uint32_t>(sextet);
    }
    out += static_cast<char>(n >> 16);
    // "TQ==" has padding 2, so only the first byte is written.
    if (padding < 2) out += static_cast<char>((n >> 8) & 0xff);
    if (padding < 1) out += static_cast<char>(n & 0xff);
  }
  return out;
}

}  // namespace qov::platform
