// Pieces both upload commands use.
#ifndef QOV_CMD_COMMANDS_UPLOADS_COMMON_H_
#define QOV_CMD_COMMANDS_UPLOADS_COMMON_H_

#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>

#include "cli/command.h"
#include "config/config.h"
#include "torq/response.h"

namespace qov::cmd::uploads {

// The uploads settings as the tree is being built; empty when there is no configuration.
config::UploadsSettings SettingsAtBuild(const cli::Command& group);

// "<prefix> <value>" and a line end on standard output. The prefixes end in a blank already,
// so two blanks stand before the value.
void PrintMessage(std::string_view prefix, std::string_view value);

// PrintMessage, then ends the run with status 1.
[[noreturn]] void Fail(std::string_view prefix, std::string_view value);

// How a successful upload's answer is printed: after its message line, or alone (--quiet),
// without the blanks and line ends around it, so that `$(...)` captures just the address.
enum class AnswerStyle { kMessage, kBare };

// The --quiet flag of an upload command.
void AddQuietFlag(cli::Command& command);
AnswerStyle AnswerStyleOf(const cli::Command& command);

// The answer as --quiet prints it: without the blanks, line ends and NUL bytes around it.
std::string_view BareAnswer(std::string_view answer);

// Prints the answer in that style: "<prefix> <answer>", or the bare answer and a line end.
// What the server sent is escaped when it goes to a terminal.
void PrintAnswer(std::string_view answer, std::string_view prefix, AnswerStyle style);

// PrintAnswer of the response's body, or fails with the reason the body could not be read.
void PrintResponseBodyOrEnd(torq::TResponse& response, std::string_view prefix,
                            AnswerStyle style = AnswerStyle::kMessage);

// How long an upload of `size` bytes, with its answer, may take: a floor for small files, and
// time at a slow line's pace for large ones, so that a server that trickles its answer cannot
// keep the command running for ever. qov_TEST_UPLOAD_DEADLINE_MS, for tests, may shorten it
// to that many milliseconds, never lengthen or remove it.
std::chrono::milliseconds UploadDeadline(std::uint64_t size);

}  // namespace qov::cmd::uploads

#endif  // QOV_CMD_COMMANDS_UPLOADS_COMMON_H_
