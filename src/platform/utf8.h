// UTF-8 validation, in one place for every reader of text files.
#ifndef QOV_PLATFORM_UTF8_H_
#define QOV_PLATFORM_UTF8_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace qov::platform {

// The offset of the first byte of the first sequence that is not valid UTF-8 (a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate or a code point above
// U+10FFFF), or nullopt when the whole text is valid.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_UTF8_H_
