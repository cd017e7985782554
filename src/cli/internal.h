// Internal to the framework: parsing, help and completion.
#ifndef QOV_CLI_INTERNAL_H_
#define QOV_CLI_INTERNAL_H_

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace qov::cli::internal {

// Parsing and dispatch (parse.cc).
int Execute(Command& root, const Args& words);
void AddFrameworkCommands(Command& root);

// The subcommand of `cmd` that `word` names: the first, in registration order, whose name or
// alias it is.
Command* FindChild(const Command& cmd, std::string_view word);

// Walks from `root` down the words that name subcommands, skipping flags (and their values)
// that the commands on the way know. Returns the command found and the words left over.
Command* FindCommand(Command& root, const Args& words, Args* rest);

// Whether a flag word is followed by a separate value word: a known non-boolean flag written
// without "=" (long) or as the last letter of a shorthand group.
bool TakesNextWord(const Command& cmd, std::string_view word);

struct ParseError {
  std::string message;
};
// Parses the flags among `words` for `cmd`, setting their values; the other words become
// positional arguments. Stops at the first error.
std::expected<void, ParseError> ParseFlags(Command& cmd, const Args& words, Args* positional);

// Gives the command its -h/--help flag when it has none yet.
void EnsureHelpFlag(Command& cmd);

// Help and usage texts (help.cc).
std::string HelpText(Command& cmd);
std::string UsageText(const Command& cmd);
// Go's %q of a text.
std::string Quote(std::string_view text);

// The built-in commands (help.cc, completion.cc).
void AddHelpCommand(Command& root);
// "--version" on the root and a "version" command, both printing VersionText.
void AddVersionCommand(Command& root);
std::string VersionText(const Command& root);
void AddCompletionCommands(Command& root);

// Levenshtein distance, ignoring ASCII case (suggest.cc).
int EditDistance(std::string_view a, std::string_view b);
// Names of the subcommands of `parent` close to a mistyped word.
std::vector<std::string> Suggestions(const Command& parent, std::string_view typed);

}  // namespace qov::cli::internal

#endif  // QOV_CLI_INTERNAL_H_
