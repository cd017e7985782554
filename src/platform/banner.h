// The program's banner: its name in the FIGlet font "doh", rendered when the program is built.
#ifndef QOV_PLATFORM_BANNER_H_
#define QOV_PLATFORM_BANNER_H_

#include <span>
#include <string>
#include <string_view>

namespace qov::platform {

// The banner's rows without colour, trailing spaces trimmed (generated at build time).
extern const std::span<const std::string_view> kBannerRows;

// The rows, each wrapped in the named ANSI colour (e.g. "green") and a reset when `color` names
// one, each ending with a newline.
std::string PaintRows(std::span<const std::string_view> rows, std::string_view color);

// The banner in green; without escape sequences when NO_COLOR is set to a non-empty value.
std::string Banner();

}  // namespace qov::platform

#endif  // QOV_PLATFORM_BANNER_H_
