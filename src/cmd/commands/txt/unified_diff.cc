#include "cmd/commands/txt/unified_diff.h"

#include <cerrno>
#include <csignal>

#include "platform/fs.h"
#include "platform/process.h"

namespace qov::cmd::txt {
namespace {

// The letter of a character's C escape, 1 for one written in octal, 0 for one written as it is:
// diff's rule, in which every byte past ASCII counts as a control character.
int EscapeOf(char c) {
  static constexpr std::string_view kEscaped = "\a\b\t\n\v\f\r\"\\";
  static constexpr std::string_view kLetters = "abtnvfr\"\\";
  if (auto at = kEscaped.find(c); at != std::string_view::npos) return kLetters[at];
  return static_cast<signed char>(c) < 32 ? 1 : 0;
}

}  // namespace

std::string DiffQuoted(std::string_view name) {
  bool quote = false;
  for (char c : name) quote = quote || c == ' ' || EscapeOf(c) != 0;
  if (!quote) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    switch (int e = EscapeOf(c)) {
      case 0:
        out += c;
        break;
      case 1: {
        auto b = static_cast<unsigned char>(c);
        out += '\\';
        out += static_cast<char>('0' + (b >> 6));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
        break;
      }
      default:
        out += '\\';
        out += static_cast<char>(e);
    }
  }
  return out + "\"";
}

std::expected<void, std::string> WriteUnifiedDiff(int before_fd, int after_fd,
                                                  std::string_view name) {
  const std::string label = DiffQuoted(name);
  platform::ProcessOptions options;
  // diff quotes the names of files it opens, not labels: the label comes quoted.
  options.argv = {"diff", "-u", "--label", label, "--label", label, "/dev/fd/3", "/dev/fd/4"};
  options.pass_fds = {before_fd, after_fd};
  options.capture_stderr = true;
  platform::ProcessResult run = platform::RunProcess(options);
  const platform::ProcessStatus& status = run.status;
  // 0: the same, 1: different; anything else is trouble, which diff explains.
  if (status.kind == platform::ProcessStatus::Kind::kExited && status.exit_code <= 1) return {};
  if (status.kind == platform::ProcessStatus::Kind::kSignaled && status.signal == SIGPIPE) {
    // The reader of standard output has gone: end as our own write there would.
    std::raise(SIGPIPE);
    return std::unexpected(platform::PathError("write", "standard output", EPIPE));
  }
  std::string why = run.err.substr(0, run.err.find('\n'));
  return std::unexpected(why.empty() ? "diff: " + status.Describe() : why);
}

}  // namespace qov::cmd::txt
