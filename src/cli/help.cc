/*
 * Builds the usage, help and version texts and registers the help and version commands that print
 * them. UsageText joins its sections in a fixed order, leaving out those with nothing to show, and
 * HelpText puts the description in front. Flags are listed in two groups, the command's own and
 * those inherited from its ancestors, both laid out by FlagUsages. The callbacks registered here
 * capture the root by reference, so it must stay alive and in place for as long as they can run.
 */
#include <algorithm>
#include <cstdio>

#include "cli/internal.h"
#include "platform/escape.h"
#include "platform/log.h"
#include "platform/output.h"

namespace qov::cli::internal {
namespace {

std::string TrimTrailingWhitespace(std::string text) {
  // For text that is all whitespace or empty, find_last_not_of returns npos, and npos + 1 wraps to
  // 0, so the whole text is erased.
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

std::vector<const Command*> SortedChildren(const Command& cmd) {
  std::vector<const Command*> children;
  for (const auto& c : cmd.commands()) {
    if (!c->hidden) children.push_back(c.get());
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return children;
}

std::string UseLine(const Command& cmd) {
  std::string line = cmd.parent() ? cmd.parent()->CommandPath() + " " + cmd.use : cmd.use;
  // A use line that already places "[flags]" itself is left alone, so the marker is not printed
  // twice.
  if (line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// Flag lines aligned in two columns, sorted by long name.
std::string FlagUsages(std::vector<const Flag*> flags) {
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name() < b->name(); });
  std::vector<std::pair<std::string, std::string>> lines;
  size_t width = 0;
  for (const Flag* f : flags) {
    // Six spaces stand in for a missing shorthand, so the long names line up: "  -n, --num" and "
    // --help" both start their double dash at column six.
    std::string left = f->shorthand().empty() ? "      --" + f->name()
                                              : "  -" + f->shorthand() + ", --" + f->name();
    if (f->type() == FlagType::kString) left += " string";
    if (f->type() == FlagType::kInt) left += " int";
    std::string right = f->usage();
    const std::string& def = f->default_value();
    // A default is shown only when it differs from the type's zero value: false, empty text or 0.
    switch (f->type()) {
      case FlagType::kBool:
        if (def != "false") right += " (default " + def + ")";
        break;
      case FlagType::kString:
        if (!def.empty()) right += " (default " + Quote(def) + ")";
        break;
      case FlagType::kInt:
        if (def != "0") right += " (default " + def + ")";
        break;
    }
    width = std::max(width, left.size());
    lines.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (auto& [left, right] : lines) {
    // Pads the left column to the widest entry plus three spaces. With "  -n, --num int" (15
    // characters) as the widest, "      --help" (12) gets 15 - 12 + 3 = 6 spaces before its usage
    // text.
    out.append(left).append(width - left.size() + 3, ' ').append(right) += '\n';
  }
  return TrimTrailingWhitespace(out);
}

std::vector<const Flag*> LocalFlags(const Command& cmd) {
  std::vector<const Flag*> flags;
  for (const auto& f : cmd.Flags().flags()) flags.push_back(f.get());
  for (const auto& f : cmd.PersistentFlags().flags()) {
    flags.push_back(f.get());
  }
  return flags;
}

std::vector<const Flag*> InheritedFlags(const Command& cmd) {
  std::vector<const Flag*> flags;
  for (const Command* c = cmd.parent(); c != nullptr; c = c->parent()) {
    for (const auto& f : c->PersistentFlags().flags()) {
      // Compares addresses, not names: an ancestor's flag is listed only if looking up its name
      // from this command yields that very object. One hidden by a nearer flag of the same name is
      // therefore left out.
      bool shadowed = cmd.LookupFlag(f->name()) != f.get();
      if (!shadowed) flags.push_back(f.get());
    }
  }
  return flags;
}

}  // namespace

std::string Quote(std::string_view text) { return platform::DoubleQuoted(text); }

std::string UsageText(const Command& cmd) {
  auto children = SortedChildren(cmd);
  std::string out = "Usage:";
  if (cmd.run) out += "\n  " + UseLine(cmd);
  if (!children.empty()) out += "\n  " + cmd.CommandPath() + " [command]";
  if (!cmd.aliases.empty()) {
    out += "\n\nAliases:\n  " + cmd.Name();
    for (const auto& a : cmd.aliases) out += ", " + a;
  }
  if (!cmd.example.empty()) out += "\n\nExamples:\n" + cmd.example;
  if (!children.empty()) {
    // The name column is at least 11 wide and grows with the longest visible name, so the
    // subtraction below cannot go under zero. "help" gets 7 spaces of padding and then the
    // separating one.
    size_t pad = 11;
    for (const Command* c : children) pad = std::max(pad, c->Name().size());
    out += "\n\nAvailable Commands:";
    for (const Command* c : children) {
      std::string name = c->Name();
      out += "\n  " + name + std::string(pad - name.size(), ' ') + " " + c->short_help;
    }
  }
  auto local = LocalFlags(cmd);
  if (!local.empty()) out += "\n\nFlags:\n" + FlagUsages(local);
  auto inherited = InheritedFlags(cmd);
  if (!inherited.empty()) out += "\n\nGlobal Flags:\n" + FlagUsages(inherited);
  if (!children.empty()) {
    out += "\n\nUse \"" + cmd.CommandPath() +
           " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

std::string HelpText(Command& cmd) {
  // The help command may describe a command other than the one Execute prepared, so the flag is
  // added here too; otherwise its usage would not list --help.
  EnsureHelpFlag(cmd);
  const std::string text = cmd.Description();
  std::string out;
  if (!text.empty()) out = TrimTrailingWhitespace(text) + "\n\n";
  return out + UsageText(cmd);
}

void AddHelpCommand(Command& root) {
  Command* help = root.AddCommand();
  help->use = "help [command]";
  help->suggested = false;
  help->example = "  " + root.Name() + " help txt replace";
  help->short_help = "Help about any command";
  help->long_help = "Help provides help for any command in the application.\nSimply type " +
                    root.Name() + " help [path to command] for full details.";
  help->run = [&root](Command&, const Args& args) {
    Args rest;
    // Follows the topic words down the tree; leftovers name nothing there. "help txt bogus"
    // reaches txt and leaves "bogus", so it is reported as [`bogus`] with the root's usage.
    Command* target = FindCommand(root, args, &rest);
    // An unknown topic is an error, like an unknown command: standard error, status 1.
    if (!rest.empty()) {
      std::string topics;
      for (size_t i = 0; i < rest.size(); ++i) topics += (i ? " `" : "`") + rest[i] + "`";
      // Pending normal output goes out first so that it is not overtaken by the error text.
      platform::Out().Flush();
      platform::Err() << "Unknown help topic [" << topics << "]\n" << UsageText(root);
      platform::Exit(platform::kExitFailure);
    }
    platform::Out() << HelpText(*target);
  };
  help->complete_args = [&root](Command&, const Args& args, std::string_view) {
    Args rest;
    Command* target = FindCommand(root, args, &rest);
    std::vector<std::string> names;
    // Offers the visible subcommands of the command reached so far, and nothing once a word fails
    // to match. The partly typed word is not used to filter the names here.
    if (rest.empty()) {
      for (const auto& c : target->commands()) {
        if (!c->hidden) names.push_back(c->Name());
      }
    }
    return names;
  };
}

std::string VersionText(const Command& root) { return root.Name() + " " + root.version + "\n"; }

void AddVersionCommand(Command& root) {
  // Registered among the root's own flags, because Execute looks at --version only when the root
  // itself is the chosen command.
  root.Flags().Bool("version", "", false, "version for " + root.Name());
  Command* version = root.AddCommand();
  version->use = "version";
  version->suggested = false;
  version->short_help = "Print the version of " + root.Name();
  version->example = "  " + root.Name() + " version\n  " + root.Name() + " --version";
  version->args = ExactArgs(0);
  version->run = [&root](Command&, const Args&) { platform::Out() << VersionText(root); };
}

}  // namespace qov::cli::internal
