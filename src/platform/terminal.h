// Terminal input helpers.
#ifndef QOV_PLATFORM_TERMINAL_H_
#define QOV_PLATFORM_TERMINAL_H_

#include <expected>
#include <string>

namespace qov::platform {

bool IsTerminal(int fd);

// Reads one line from the terminal on `fd` with echo switched off, restoring the terminal's
// settings afterwards (also when a signal ends the process meanwhile). The line end is not
// returned. Fails when `fd` is not a terminal or the read fails.
std::expected<std::string, std::string> ReadHiddenLine(int fd);

}  // namespace qov::platform

#endif  // QOV_PLATFORM_TERMINAL_H_
