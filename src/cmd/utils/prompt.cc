/*
 * Reads one answer line from standard input and judges it, and reads flags with a fallback.
 * AskString takes the line from ReadInputLine or, when hidden, from platform::ReadHiddenLine, and
 * ends the process on either one's error, so its callers see only answers.
 */
#include "cmd/utils/prompt.h"

#include <unistd.h>

#include <cstring>

#include "cmd/utils/report.h"
#include "platform/byte_source.h"
#include "platform/output.h"
#include "platform/terminal.h"

namespace qov::cmd {
std::expected<std::string, std::string> ReadInputLine() {
  platform::FdSource input(STDIN_FILENO, "standard input");
  std::string line;
  char buf[4096];
  for (;;) {
    auto n = input.Read(buf);
    if (!n) return std::unexpected(std::string(std::strerror(input.last_error())));
    // Text read before the end is dropped: "yes" without a newline gives "EOF".
    if (*n == 0) return std::unexpected(std::string("EOF"));
    line.append(buf, *n);
    if (auto nl = line.find('\n'); nl != std::string::npos) {
      line.resize(nl + 1);
      return line;
    }
  }
}

std::string AskString(std::string_view prompt, bool hidden) {
  platform::Out() << prompt << platform::endl;
  auto line = hidden ? platform::ReadHiddenLine(STDIN_FILENO) : ReadInputLine();
  // FailOnStdout does not return, so `line` holds a value below.
  if (!line) FailOnStdout("Error reading input: " + line.error() + "\n");
  return *line;
}

std::string GetStringFlag(const cli::Command& command, std::string_view name,
                          std::string_view fallback) {
  const cli::Flag* flag = command.LookupFlag(name);
  if (flag == nullptr || flag->value().empty()) return std::string(fallback);
  return flag->value();
}

bool IsYes(std::string_view answer) {
  return !answer.empty() && (answer.front() == 'y' || answer.front() == 'Y');
}

}  // namespace qov::cmd
