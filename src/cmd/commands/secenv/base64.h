// Standard Base64 (RFC 4648) with padding, for the data of secure items.
#ifndef QOV_CMD_COMMANDS_SECENV_BASE64_H_
#define QOV_CMD_COMMANDS_SECENV_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

namespace qov::cmd::secenv {

std::string Base64Encode(std::string_view data);
// nullopt when the text is not padded standard Base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_BASE64_H_
