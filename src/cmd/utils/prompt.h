// Asking the user, and reading flags with a fallback.
#ifndef QOV_CMD_UTILS_PROMPT_H_
#define QOV_CMD_UTILS_PROMPT_H_

#include <expected>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace qov::cmd {

// Reads stdin a block at a time up to and including the first newline (bytes after it in the
// block are dropped). The error is "EOF" when input ends before a newline.
std::expected<std::string, std::string> ReadInputLine();

// The one confirmation rule: an answer that begins with y or Y ("y", "yes", "Yep") agrees;
// anything else, an empty line included, does not.
bool IsYes(std::string_view answer);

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
