// Asking the user, and reading flags with a fallback.
#ifndef QOV_CMD_UTILS_PROMPT_H_
#define QOV_CMD_UTILS_PROMPT_H_

#include <string>
#include <string_view>

#include "cli/command.h"

namespace qov::cmd {

// Prints the prompt and a newline on stdout, then reads a line from stdin. Hidden: echo off,
// no line end returned, stdin must be a terminal. Line mode: the newline is kept. On failure
// prints "Error reading input: <error>" on stdout and ends the process with status 1.
std::string AskString(std::string_view prompt, bool hidden);

// The flag's value as text (own, persistent, or inherited), or `fallback` when there is no such
// flag or its value is empty.
std::string GetStringFlag(const cli::Command& command, std::string_view name,
                          std::string_view fallback);

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_PROMPT_H_
