// What the secenv subcommands share: the environment they work on, the checks on names and
// sizes, and the completion of names from the store.
#ifndef QOV_CMD_COMMANDS_SECENV_COMMON_H_
#define QOV_CMD_COMMANDS_SECENV_COMMON_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cmd/commands/secenv/secure_environment.h"

namespace qov::cmd::secenv {

inline constexpr char kDefaultEnvironment[] = "qov";

// Largest variable value or file: 16 KiB. As Base64 inside the environment's JSON it takes
// about 22 KB, so that it fits one kernel key (32767 bytes) with room for the rest of the
// environment.
inline constexpr std::size_t kMaxSecretSize = std::size_t{16} * 1024;

// The limit that binds first on the kernel keyring, for help texts: one key holds the whole
// environment.
inline constexpr char kKeyringLimitNote[] =
    "On the kernel keyring a whole environment holds at most 32,767 bytes: its names, "
    "descriptions, values and files together, the values and files taking a third more as "
    "Base64.";

inline constexpr char kVariableKind[] = "variable";
inline constexpr char kFileKind[] = "file";

// The environment named by --env; an empty value names the default one.
std::string EnvironmentName(const cli::Command& cmd);

// The text as a JSON string, so that control characters cannot break a message line.
std::string Quoted(std::string_view text);

// Makes the process non-dumpable, names the environment and sends its warnings to the logger:
// the first step of every command.
void Prepare(const cli::Command& cmd, SecureEnvironment& env);

// Loads the named environment; a missing one, or a failure, ends the program with a clear
// message.
void LoadExistingOrEnd(SecureEnvironment& env);
// env.Update(change); a failure, or the change's refusal, ends the program with its message.
void UpdateOrEnd(SecureEnvironment& env, const SecureEnvironment::Change& change);

// The item of that name, or nullptr.
const SecureItem* Find(const std::optional<SecureItems>& items, const std::string& name);

// The variables or the files of an environment, as the commands that edit them name them.
struct ItemKind {
  const char* noun;                                      // kVariableKind or kFileKind
  std::optional<SecureItems> SecureEnvironment::*items;  // where they are kept
  bool quote_name;  // messages show a name as a JSON string (any bytes) or as it is
};
inline constexpr ItemKind kVariables{kVariableKind, &SecureEnvironment::Vars, false};
inline constexpr ItemKind kFiles{kFileKind, &SecureEnvironment::Files, true};

// Storing, removing and getting an item, the same for variables and files. The command calls
// Prepare(cmd, env) first, before anything secret is read.

// Stores the item, with the --description flag's text, creating the environment if needed, and
// prints "Stored <noun> <name><detail> in secure environment <env>.".
void StoreItemOrEnd(const cli::Command& cmd, SecureEnvironment& env, const ItemKind& kind,
                    const std::string& name, const std::string& data, std::string_view detail = "");
// Loads the environment, removes the item (ending the program when there is none) and prints
// "Removed <noun> <name> from secure environment <env>.".
void RemoveItemOrEnd(SecureEnvironment& env, const ItemKind& kind, const std::string& name);
// Loads the environment and returns the item; ends the program when there is none.
const SecureItem& LoadItemOrEnd(SecureEnvironment& env, const ItemKind& kind,
                                const std::string& name);

// Ends the program unless the name can be an environment variable's: a letter or "_", then
// letters, digits and "_".
void CheckVariableNameOrEnd(std::string_view name);
// Whether the name can be a file's name in a directory: not empty, not "." or "..", no "/" or
// NUL, at most 255 bytes. InvalidFileName says why it cannot; CheckFileName ends the program
// with that.
bool ValidFileName(std::string_view name);
std::string InvalidFileName(std::string_view name);
void CheckFileNameOrEnd(std::string_view name);

// Why the value cannot be a variable's ("is longer than 16384 bytes"), or nothing.
std::optional<std::string> ValueProblem(std::string_view value);

// The file's bytes. More than `limit` is not read, so that a huge file or a device cannot fill
// the memory: the program ends, saying the file is larger than "the most <what>".
std::string ReadFileUpToOrEnd(const std::string& path, std::size_t limit, std::string_view what);

// Completion: the stored environments' names; the names of the variables or files of the
// environment --env names. Never creates, never asks to unlock, prints nothing.
std::vector<std::string> CompleteEnvironments(cli::Command& cmd, const cli::Args& args,
                                              std::string_view word);
std::vector<std::string> CompleteVariables(cli::Command& cmd, const cli::Args& args,
                                           std::string_view word);
std::vector<std::string> CompleteFiles(cli::Command& cmd, const cli::Args& args,
                                       std::string_view word);

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_COMMON_H_
