// Text in double quotes, with the C-style escapes that Go's %q and YAML's double-quoted style
// both read.
#ifndef QOV_PLATFORM_ESCAPE_H_
#define QOV_PLATFORM_ESCAPE_H_

#include <string>
#include <string_view>

namespace qov::platform {

// "text" with \" \\ \n \t \r escaped and other control bytes as \xNN.
std::string DoubleQuoted(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_ESCAPE_H_
