// Working out the host's operating system and which of its package managers is installed.
#ifndef QOV_CMD_COMMANDS_PACKAGES_DETECT_H_
#define QOV_CMD_COMMANDS_PACKAGES_DETECT_H_

#include <expected>
#include <string>

namespace qov::cmd::packages {

inline constexpr char kOsReleasePath[] = "/etc/os-release";

// An identifier of the OS table, taken from the os-release file's ID line, else the first
// known word of its ID_LIKE line. The error is the message to end the run with.
std::expected<std::string, std::string> BestGuessOs(const std::string& os_release_path);

// The first candidate of the guessed OS that is an executable on PATH, searched under the
// candidate's name. The error is the message to end the run with.
std::expected<std::string, std::string> BestGuessPackageManager(const std::string& os_release_path);

}  // namespace qov::cmd::packages

#endif  // QOV_CMD_COMMANDS_PACKAGES_DETECT_H_
