// Text in double quotes, with the C-style escapes that Go's %q and YAML's double-quoted style
// both read.
#ifndef QOV_PLATFORM_ESCAPE_H_
#define QOV_PLATFORM_ESCAPE_H_

#include <string>
#include <string_view>

namespace qov::platform {

// "text" with \" \\ \n \t \r escaped, other control bytes and bytes that are not UTF-8 as
// \xNN, and characters a terminal would act on without showing them as \uNNNN. YAML reads \xNN
// as the character U+00NN, so text that is not UTF-8 does not survive a YAML round trip: refuse
// it before writing.
std::string DoubleQuoted(std::string_view text);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_ESCAPE_H_
