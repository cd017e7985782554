// The --json flag of the commands that print a listing for scripts, and the one writer of JSON
// to standard output. Only the forward declarations of the JSON library are seen here: its code
// stays in the few files that build a document.
#ifndef QOV_CMD_UTILS_JSON_OUTPUT_H_
#define QOV_CMD_UTILS_JSON_OUTPUT_H_

#include <nlohmann/json_fwd.hpp>

#include "cli/command.h"

namespace qov::cmd {

// Members are kept in the order they are added, so that the fields read as documented.
using Json = nlohmann::ordered_json;

// Gives the command its --json flag.
void AddJsonFlag(cli::Command& command);
// Whether --json was given.
bool WantsJson(const cli::Command& command);

// `value` on standard output, indented by two blanks, then a newline. Each byte sequence of a
// text that is not UTF-8 is written as U+FFFD, so that the output is always valid JSON.
void PrintJson(const Json& value);

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_JSON_OUTPUT_H_
