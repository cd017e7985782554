// Standard Base64 (RFC 4648) with padding.
#ifndef QOV_PLATFORM_BASE64_H_
#define QOV_PLATFORM_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

namespace qov::platform {

std::string Base64Encode(std::string_view data);
// nullopt when the text is not padded standard Base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_BASE64_H_
