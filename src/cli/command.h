// The command tree: nested commands with aliases, flags, argument rules, help and completion.
#ifndef QOV_CLI_COMMAND_H_
#define QOV_CLI_COMMAND_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/context.h"
#include "cli/flags.h"

namespace qov::cli {

class Command;

using Args = std::vector<std::string>;

// An argument-count rule: the message of a failed check, or nothing.
using ArgsRule = std::function<std::optional<std::string>(const Command&, const Args&)>;
ArgsRule ExactArgs(int n);     // "accepts %d arg(s), received %d"
ArgsRule MaximumNArgs(int n);  // "accepts at most %d arg(s), received %d"
ArgsRule MinimumNArgs(int n);  // "requires at least %d arg(s), only received %d"

// What a run action gets: the command and its positional arguments.
using RunFunc = std::function<void(Command&, const Args&)>;

// Completion candidates for the word being typed. `args` are the positional words before it.
// Candidates may carry a description after a tab; the framework filters them by prefix.
using CompleteFunc =
    std::function<std::vector<std::string>(Command&, const Args& args, std::string_view word)>;

// Whether a name read from a file or another program can be offered whole: a tab ends a
// candidate where its description begins, so the shell would insert only what precedes it.
// The framework itself leaves out names with line breaks.
inline bool OfferableName(std::string_view name) {
  return name.find('\t') == std::string_view::npos;
}

class Command {
 public:
  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Fields set by builders.
  std::string use;  // "set [group] [key] [value]": the name is the first word
  std::vector<std::string> aliases;
  std::string short_help;
  std::string long_help;
  // Writes the long help when it is shown, for a text that would cost every run to build.
  std::string (*long_help_source)() = nullptr;
  std::string example;
  // Root only: when set, "--version" and a "version" command print the name and this text.
  std::string version;
  ArgsRule args;  // none: any arguments
  RunFunc run;    // none: the command only groups others and prints its help
  CompleteFunc complete_args;
  bool hidden = false;
  // Named by "Did you mean this?" when a word is mistyped: the framework's own commands (help,
  // completion, version) are not.
  bool suggested = true;
  bool disable_flag_parsing = false;  // every word after the command is a positional argument
  // The command hands its words to another program: from the first word that is not one of
  // its own flags on, every word is a positional argument, flags included.
  bool pass_flags_on = false;
  // The command's first positional word is a command line of its own, as for env and sudo: flag
  // parsing ends there, and from it on every word is a positional argument, flags included.
  bool flags_end_at_first_arg = false;
  // The command hands its words to another program, but keeps its own flags wherever they stand
  // before "--": a flag word that is not wholly its own is a positional argument, and so is
  // every word after "--".
  bool pass_unknown_flags_on = false;
  bool file_args = false;          // positional arguments are file names: completion offers files
  std::size_t first_file_arg = 0;  // with file_args: the first positional that is a file name

  // The long help, else the short one.
  std::string Description() const;
  std::string Name() const;
  // "qov config set"
  std::string CommandPath() const;
  Command* parent() const { return parent_; }
  // The subcommands, built first by any builders still waiting (AddCommandsLater).
  const std::vector<std::unique_ptr<Command>>& commands() const;

  // Adds a subcommand; returns it. On a shared alias, the first registered command wins.
  Command* AddCommand(std::unique_ptr<Command> child);
  // Convenience: a new subcommand owned by this one.
  Command* AddCommand();
  // Runs `build`, which adds subcommands to this command, when the subcommands are first
  // needed, so that a run builds only the branch of the tree it walks.
  void AddCommandsLater(std::function<void(Command&)> build);

  // Flags of this command only, and flags this command hands to every descendant.
  FlagSet& Flags() { return local_flags_; }
  FlagSet& PersistentFlags() { return persistent_flags_; }
  const FlagSet& Flags() const { return local_flags_; }
  const FlagSet& PersistentFlags() const { return persistent_flags_; }

  // Looks a flag up by long name among this command's own flags, its persistent flags and the
  // persistent flags of its ancestors.
  Flag* LookupFlag(std::string_view name) const;
  Flag* LookupShorthand(char c) const;
  bool FlagChanged(std::string_view name) const;

  // Value completion for a flag of this command (or a persistent flag it declares).
  void RegisterFlagCompletion(std::string name, CompleteFunc fn);
  const CompleteFunc* FlagCompletion(std::string_view name) const;
  // The flag's value is a file name: completion offers files for it.
  void MarkFlagFilename(std::string name);
  bool FlagTakesFilename(std::string_view name) const;

  // The context: its own when set, otherwise none. FindContext walks to the ancestors.
  const std::shared_ptr<const Context>& context() const { return context_; }
  void SetContext(std::shared_ptr<const Context> context) { context_ = std::move(context); }

  // Help and usage texts as printed. The help gives the command its -h/--help flag first.
  std::string HelpText();
  std::string UsageText() const;

  // Root only: parses the words (without the program name), runs the chosen command and returns
  // the process status: 0 after a normal run or help, 1 after an error the framework printed.
  // The framework adds "help", "completion" (and "version" with --version, when the root has a
  // version) on the first call.
  int Execute(const Args& words);
  // Root only: adds those commands now, as the first Execute would; a second call adds nothing.
  void AddFrameworkCommands();

 private:
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  mutable std::vector<std::function<void(Command&)>> later_;
  FlagSet local_flags_;
  FlagSet persistent_flags_;
  std::vector<std::pair<std::string, CompleteFunc>> flag_completions_;
  std::vector<std::string> filename_flags_;
  std::shared_ptr<const Context> context_;
};

// The context of the command, or of its nearest ancestor that has one; nullptr when none has.
const Context* FindContext(const Command& command);

}  // namespace qov::cli

#endif  // QOV_CLI_COMMAND_H_
