// Checking that text is well-formed UTF-8.
#ifndef QOV_PLATFORM_UTF8_H_
#define QOV_PLATFORM_UTF8_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace qov::platform {

// The offset of the first byte of the first sequence that is not well-formed UTF-8 (a stray
// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF or a sequence
// cut short), or nullopt when the whole text is well-formed.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_UTF8_H_
