// Joining names for messages and command lines.
#ifndef QOV_CMD_COMMANDS_PACKAGES_JOIN_H_
#define QOV_CMD_COMMANDS_PACKAGES_JOIN_H_

#include <string>
#include <string_view>
#include <vector>

namespace qov::cmd::packages {

inline std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(items[i]);
  }
  return out;
}

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_JOIN_H_
