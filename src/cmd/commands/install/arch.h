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
  std::string_view go;          // the Go archive's word: "arm64"; empty when Go has none
  std::string_view kubernetes;  // the kubectl release's word: "arm64"; empty when there is none
};

// The release names for a `uname -m` word, or nothing when no release is built for it.
std::optional<Architecture> LookupArchitecture(std::string_view machine);

// The word of one release (&Architecture::go, &Architecture::kubernetes) for what the `uname`
// found on PATH prints for `-m` (a test can stand in another machine that way). The error is
// the message to end the run with, before anything is downloaded: it names the machines that
// release serves.
std::expected<std::string_view, std::string> MachineRelease(
    std::string_view Architecture::*release);

}  // namespace qov::cmd::install

#endif  // QOV_CMD_COMMANDS_INSTALL_ARCH_H_
