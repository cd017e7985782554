// The machine's architecture, as the installers' download sites name it.
#ifndef QOV_CMD_COMMANDS_INSTALL_ARCH_H_
#define QOV_CMD_COMMANDS_INSTALL_ARCH_H_

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qov::cmd::install {

struct Architecture {
  std::string_view machine;     // as `uname -m` prints it: "aarch64"
  std::string_view go;          // the Go archive's word: "arm64"
  std::string_view kubernetes;  // the kubectl release's word: "arm64"
};

// The release names for a `uname -m` word, or nothing when no release is built for it.
std::optional<Architecture> LookupArchitecture(std::string_view machine);

// The release names for what the `uname` found on PATH prints for `-m` (a test can stand in
// another machine that way). The error is the message to end the run with, before anything is
// downloaded.
std::expected<Architecture, std::string> MachineArchitecture();

}  // namespace qov::cmd::install

#endif  // QOV_CMD_COMMANDS_INSTALL_ARCH_H_
