#include "cmd/commands/uploads/common.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "cmd/utils/config_context.h"
#include "cmd/utils/report.h"
#include "platform/output.h"
#include "platform/terminal_text.h"

namespace qov::cmd::uploads {
namespace {

constexpr std::chrono::minutes kDeadlineFloor{5};
// 128 kbit/s: slower than any line an upload of some size is worth trying on.
constexpr std::uint64_t kSlowestBytesPerSecond = std::uint64_t{16} * 1024;

std::string MessageLine(std::string_view prefix, std::string_view value) {
  return std::string(prefix) + ' ' + std::string(value) + '\n';
}

}  // namespace

config::UploadsSettings SettingsAtBuild(const cli::Command& group) {
  const config::Config* config = ConfigFromCommand(group);
  return config != nullptr ? config->Settings.Uploads : config::UploadsSettings{};
}

void PrintMessage(std::string_view prefix, std::string_view value) {
  platform::Out() << MessageLine(prefix, value);
}

void Fail(std::string_view prefix, std::string_view value) {
  FailOnStdout(MessageLine(prefix, value));
}

void AddQuietFlag(cli::Command& command) {
  command.Flags().Bool("quiet", "q", false,
                       "Print only the address the service answers with, for scripts");
}

AnswerStyle AnswerStyleOf(const cli::Command& command) {
  const cli::Flag* quiet = command.LookupFlag("quiet");
  return quiet != nullptr && quiet->GetBool() ? AnswerStyle::kBare : AnswerStyle::kMessage;
}

void PrintAnswer(std::string_view answer, std::string_view prefix, AnswerStyle style) {
  if (style == AnswerStyle::kMessage) {
    PrintMessage(prefix, platform::ForStandardOutput(answer));
    return;
  }
  platform::Out() << platform::ForStandardOutput(BareAnswer(answer)) << '\n';
}

std::string_view BareAnswer(std::string_view answer) {
  // A netcat paste service ends its answer with a line feed (termbin with a NUL byte after it).
  constexpr std::string_view kAround(" \t\r\n\0", 5);
  auto first = answer.find_first_not_of(kAround);
  return first == std::string_view::npos
             ? std::string_view()
             : answer.substr(first, answer.find_last_not_of(kAround) - first + 1);
}

void PrintResponseBodyOrEnd(torq::TResponse& response, std::string_view prefix, AnswerStyle style) {
  auto body = response.BodyString();
  if (!body) Fail("Error reading response body: ", body.error().Text());
  // A script takes the bare answer for the address: an empty one is no upload it can use.
  if (style == AnswerStyle::kBare && BareAnswer(*body).empty()) {
    Fail("Error reading response body: ", "the service answered without an address");
  }
  PrintAnswer(*body, prefix, style);
}

std::chrono::milliseconds UploadDeadline(std::uint64_t size) {
  const std::chrono::milliseconds deadline =
      kDeadlineFloor + std::chrono::seconds(size / kSlowestBytesPerSecond);
  // The tests shorten the deadline here instead of waiting minutes for a trickling server. The
  // variable can only shorten it: 0, a negative or longer time, or anything but digits leave
  // the deadline as it is.
  const char* forced = std::getenv("qov_TEST_UPLOAD_DEADLINE_MS");
  if (forced == nullptr || *forced < '0' || *forced > '9') return deadline;
  char* end = nullptr;
  errno = 0;
  const long long ms = std::strtoll(forced, &end, 10);
  if (errno != 0 || *end != '\0' || ms <= 0) return deadline;
  return std::min(deadline, std::chrono::milliseconds(ms));
}

}  // namespace qov::cmd::uploads
