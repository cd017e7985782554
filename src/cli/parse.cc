/*
 * Takes one command line from raw words to an exit status. Execute adds the built-in commands,
 * lets FindCommand peel off the words that name subcommands, then has ParseFlags store flag values
 * in the chosen command's flags and collect the positional words. Help is answered before version,
 * and both before the command's own argument check and its run callback. The search and the parse
 * must agree on which flags take a separate value word; otherwise a flag's value could be mistaken
 * for a subcommand name.
 */
#include <cstdio>
#include <expected>

#include "cli/internal.h"
#include "platform/output.h"

namespace qov::cli::internal {
namespace {

// A lone "-" counts as an ordinary argument. "--" does count as a flag word, so the loops below
// test for it first.
bool IsFlagWord(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

std::expected<void, ParseError> SetFlag(Flag& flag, std::string_view value) {
  auto set = flag.Set(value);
  if (!set) {
    return std::unexpected(ParseError{"invalid argument " + Quote(value) + " for " +
                                      Quote(flag.Display()) + " flag: " + set.error()});
  }
  return {};
}

void PrintError(const Command& cmd, const std::string& message) {
  std::fflush(stdout);
  platform::Err() << "Error: " << message << "\n" << UsageText(cmd) << "\n";
  platform::Err().Flush();
}

void PrintUnknownCommand(const Command& cmd, const std::string& word) {
  std::string message = "unknown command " + Quote(word) + " for " + Quote(cmd.CommandPath());
  auto suggestions = Suggestions(cmd, word);
  // The list ends in a newline, which leaves a blank line before the "Run" hint.
  if (!suggestions.empty()) {
    message += "\n\nDid you mean this?\n";
    for (const auto& s : suggestions) message += "\t" + s + "\n";
  }
  std::fflush(stdout);
  platform::Err() << "Error: " << message << "\nRun '" << cmd.CommandPath()
                  << " --help' for usage.\n";
  platform::Err().Flush();
}

// Whether the flag word is wholly one of the command's flags: a known long name, or shorthand
// letters that are all known up to the first that takes a value.
bool IsOwnFlag(const Command& cmd, std::string_view word) {
  if (word.starts_with("--")) {
    std::string_view body = word.substr(2);
    return cmd.LookupFlag(body.substr(0, body.find('='))) != nullptr;
  }
  // With v boolean and n an integer, "-vn5" is accepted at n, since everything after it is n's
  // value; "-vx" is refused when x is unknown.
  for (char c : word.substr(1)) {
    Flag* flag = cmd.LookupShorthand(c);
    if (flag == nullptr) return false;
    if (flag->type() != FlagType::kBool) return true;
  }
  return true;
}

}  // namespace

bool TakesNextWord(const Command& cmd, std::string_view word) {
  if (!IsFlagWord(word)) return false;
  if (word.starts_with("--")) {
    std::string_view name = word.substr(2);
    if (name.find('=') != std::string_view::npos) return false;
    Flag* f = cmd.LookupFlag(name);
    return f != nullptr && f->type() != FlagType::kBool;
  }
  std::string_view letters = word.substr(1);
  for (size_t i = 0; i < letters.size(); ++i) {
    Flag* f = cmd.LookupShorthand(letters[i]);
    if (f == nullptr) return false;
    // Only a value flag in last place needs the next word: "-vn" does, while in "-n5" the value is
    // already attached.
    if (f->type() != FlagType::kBool) return i + 1 == letters.size();
    if (i + 1 < letters.size() && letters[i + 1] == '=') return false;
  }
  return false;
}

std::expected<void, ParseError> ParseFlags(Command& cmd, const Args& words, Args* positional) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      // The "--" itself is dropped, and everything after it is positional even if it looks like a
      // flag.
      positional->insert(positional->end(), words.begin() + static_cast<long>(i) + 1, words.end());
      return {};
    }
    // From here on the words are the command line the command hands on.
    if ((cmd.flags_end_at_first_arg && !IsFlagWord(word)) ||
        (cmd.pass_flags_on && (!IsFlagWord(word) || !IsOwnFlag(cmd, word)))) {
      positional->insert(positional->end(), words.begin() + static_cast<long>(i), words.end());
      return {};
    }
    // Unlike the case above, this keeps a single word and goes on parsing. With
    // pass_unknown_flags_on, "--x 5 --num 3" leaves "--x" and "5" as positional words in their
    // order and still sets num to 3.
    if (!IsFlagWord(word) || (cmd.pass_unknown_flags_on && !IsOwnFlag(cmd, word))) {
      positional->push_back(word);
      continue;
    }
    if (word.starts_with("--")) {
      std::string_view body = std::string_view(word).substr(2);
      auto eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      Flag* flag = cmd.LookupFlag(name);
      if (flag == nullptr)
        return std::unexpected(ParseError{"unknown flag: --" + std::string(name)});
      if (eq != std::string_view::npos) {
        if (auto r = SetFlag(*flag, body.substr(eq + 1)); !r) return r;
      } else if (flag->type() == FlagType::kBool) {
        // A boolean never consumes the next word: "--verbose false" sets it to true and leaves
        // "false" positional, so turning it off takes "--verbose=false".
        if (auto r = SetFlag(*flag, "true"); !r) return r;
      } else if (i + 1 < words.size()) {
        // The next word is taken whatever it looks like, even with a leading dash, and the
        // increment keeps the loop from reading it again.
        if (auto r = SetFlag(*flag, words[++i]); !r) return r;
      } else {
        return std::unexpected(ParseError{"flag needs an argument: --" + std::string(name)});
      }
      continue;
    }
    std::string_view letters = std::string_view(word).substr(1);
    // Walks a group of letters until one takes a value. "-vn5" sets v to true, then gives "5" to n
    // and stops; "-n=5" gives the same value, without the equals sign.
    for (size_t j = 0; j < letters.size(); ++j) {
      char c = letters[j];
      Flag* flag = cmd.LookupShorthand(c);
      if (flag == nullptr) {
        return std::unexpected(
            ParseError{"unknown shorthand flag: '" + std::string(1, c) + "' in " + word});
      }
      std::string_view after = letters.substr(j + 1);
      if (after.starts_with("=")) {
        if (auto r = SetFlag(*flag, after.substr(1)); !r) return r;
        break;
      }
      if (flag->type() == FlagType::kBool) {
        if (auto r = SetFlag(*flag, "true"); !r) return r;
        continue;
      }
      if (!after.empty()) {
        if (auto r = SetFlag(*flag, after); !r) return r;
      } else if (i + 1 < words.size()) {
        if (auto r = SetFlag(*flag, words[++i]); !r) return r;
      } else {
        return std::unexpected(ParseError{"flag needs an argument: '" + std::string(1, c) +
                                          "' in -" + std::string(1, c)});
      }
      break;
    }
  }
  return {};
}

Command* FindChild(const Command& cmd, std::string_view word) {
  for (const auto& child : cmd.commands()) {
    if (child->Name() == word) return child.get();
    for (const auto& alias : child->aliases) {
      if (alias == word) return child.get();
    }
  }
  return nullptr;
}

Command* FindCommand(Command& root, const Args& words, Args* rest) {
  Command* cmd = &root;
  *rest = words;
  for (;;) {
    size_t i = 0;
    for (; i < rest->size(); ++i) {
      const std::string& word = (*rest)[i];
      if (word == "--") {
        i = rest->size();
        break;
      }
      if (!IsFlagWord(word)) break;
      // Skips the flag's value too, so that in "--num 5 txt" the 5 is not tried as a command name.
      // This can step past the end, hence the >= test below.
      if (TakesNextWord(*cmd, word)) ++i;
    }
    if (i >= rest->size()) return cmd;
    Command* child = FindChild(*cmd, (*rest)[i]);
    if (child == nullptr) return cmd;
    // Only the command word is removed. Flags written before it stay in rest for ParseFlags, and
    // the next pass skips them again by the child's own view of its flags.
    rest->erase(rest->begin() + static_cast<long>(i));
    cmd = child;
  }
}

void EnsureHelpFlag(Command& cmd) {
  if (cmd.LookupFlag("help") != nullptr) return;
  // A command that already uses -h for something else keeps it and gets --help alone.
  std::string shorthand = cmd.LookupShorthand('h') == nullptr ? "h" : "";
  cmd.Flags().Bool("help", shorthand, false, "help for " + cmd.Name());
}

void AddFrameworkCommands(Command& root) {
  // An existing help command marks the root as already set up, so calling this again adds no
  // duplicates.
  if (FindChild(root, "help") != nullptr) return;
  AddHelpCommand(root);
  AddCompletionCommands(root);
  if (!root.version.empty()) AddVersionCommand(root);
}

int Execute(Command& root, const Args& words) {
  // Must come before the search, or words such as "help" and "version" would not be found as
  // commands.
  AddFrameworkCommands(root);

  Args rest;
  Command* cmd = FindCommand(root, words, &rest);
  EnsureHelpFlag(*cmd);

  Args positional;
  // Here every leftover word is handed over untouched, including "--help" and "--".
  if (cmd->disable_flag_parsing) {
    positional = rest;
  } else if (auto parsed = ParseFlags(*cmd, rest, &positional); !parsed) {
    PrintError(*cmd, parsed.error().message);
    return 1;
  }
  // The lookup cannot be null after EnsureHelpFlag. Testing it before the argument check lets
  // --help work even when required arguments are absent.
  if (cmd->LookupFlag("help")->GetBool()) {
    platform::Out() << HelpText(*cmd);
    return 0;
  }
  if (cmd == &root && !root.version.empty() && root.LookupFlag("version")->GetBool()) {
    if (auto failure = ExactArgs(0)(root, positional)) {
      PrintError(root, *failure);
      return 1;
    }
    platform::Out() << VersionText(root);
    return 0;
  }
  // A word that names no subcommand of a command that only groups others is an error, at the
  // root and under every group alike.
  if (!cmd->run && !cmd->commands().empty() && !positional.empty()) {
    PrintUnknownCommand(*cmd, positional[0]);
    return 1;
  }
  // A command with nothing to run answers with its help text, and that counts as success.
  if (!cmd->run) {
    platform::Out() << HelpText(*cmd);
    return 0;
  }
  if (cmd->args) {
    if (auto failure = cmd->args(*cmd, positional)) {
      PrintError(*cmd, *failure);
      return 1;
    }
  }
  // A context the command already has is kept; otherwise it shares the root's. This must happen
  // before run, which may read it.
  if (!cmd->context()) cmd->SetContext(root.context());
  cmd->run(*cmd, positional);
  return 0;
}

}  // namespace qov::cli::internal
