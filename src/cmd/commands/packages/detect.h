// Working out the host's operating system and which of its package managers is installed.
#ifndef QOV_CMD_COMMANDS_PACKAGES_DETECT_H_
#define QOV_CMD_COMMANDS_PACKAGES_DETECT_H_

#include <expected>
#include <string>
#include <vector>

namespace qov::cmd::packages {

inline constexpr char kOsReleasePath[] = "/etc/os-release";

// What detection read and what it made of it, one line per step, for `packages which`.
using DetectionSteps = std::vector<std::string>;

// An identifier of the OS table, taken from the os-release file's ID line, else the first
// known word of its ID_LIKE line. The error is the message to end the run with. Each step is
// added to `steps` when given.
std::expected<std::string, std::string> BestGuessOs(const std::string& os_release_path,
                                                    DetectionSteps* steps = nullptr);

// The first candidate of the guessed OS that is an executable on PATH, searched under the
// candidate's name. The error is the message to end the run with. Each step is added to
// `steps` when given.
std::expected<std::string, std::string> BestGuessPackageManager(const std::string& os_release_path,
                                                                DetectionSteps* steps = nullptr);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_DETECT_H_
