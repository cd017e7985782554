#include "cmd/utils/prompt.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/log.h"
#include "platform/terminal.h"

namespace qov::cmd {
namespace {

[[noreturn]] void InputFailed(const std::string& error) {
  std::cout << "Error reading input: " << error << std::endl;
  platform::Exit(platform::kExitFailure);
}

}  // namespace

std::string AskString(std::string_view prompt, bool hidden) {
  std::cout << prompt << std::endl;
  if (hidden) {
    auto line = platform::ReadHiddenLine(STDIN_FILENO);
    if (!line) InputFailed(line.error());
    return *line;
  }
  // Read straight from the descriptor, a block at a time, up to the first newline.
  std::string line;
  char buf[4096];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) InputFailed(std::strerror(errno));
    if (n == 0) InputFailed("EOF");
    line.append(buf, static_cast<size_t>(n));
    if (auto nl = line.find('\n'); nl != std::string::npos) {
      line.resize(nl + 1);
      return line;
    }
  }
}

std::string GetStringFlag(const cli::Command& command, std::string_view name,
                          std::string_view fallback) {
  const cli::Flag* flag = command.LookupFlag(name);
  if (flag == nullptr || flag->value().empty()) return std::string(fallback);
  return flag->value();
}

}  // namespace qov::cmd
