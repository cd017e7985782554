// Internal to the YAML layer: libfyaml's diagnostics turned into this program's messages.
#ifndef QOV_PLATFORM_YAML_DIAGNOSTIC_H_
#define QOV_PLATFORM_YAML_DIAGNOSTIC_H_

#include <string>
#include <string_view>

struct fy_diag;

namespace qov::platform::yaml {

// A diagnostic sink that appends the library's errors to *message, without colours, source
// excerpts or positions of its own; warnings (an unknown directive, say) are dropped. The
// caller owns it (fy_diag_destroy) and keeps *message alive as long.
fy_diag* CreateDiagnostics(std::string* message);

// The first error, "<input>:L:C: error: text", as "line L, column C: text". The input's name
// holds the address of the library's buffer, which never reaches a message.
std::string TidyDiagnostic(std::string_view diag);

}  // namespace qov::platform::yaml

#endif  // QOV_PLATFORM_YAML_DIAGNOSTIC_H_
