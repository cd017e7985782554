/*
 * Builds the alias command group and its list, set and remove subcommands, each function filling
 * in one command whose run callback does the work. Listing reads the config and prints it as text
 * or JSON. Set and remove hand config::UpdateConfig a callback that edits the config or returns an
 * error; a flag captured by reference tells the callback's own refusal from a failure to save.
 * Both finish by printing notes on aliases left out of the rc file.
 */
#include "cmd/commands/alias/alias.h"

#include <nlohmann/json.hpp>

#include "cmd/utils/command_group.h"
#include "cmd/utils/config_context.h"
#include "cmd/utils/json_output.h"
#include "cmd/utils/report.h"
#include "config/config.h"
#include "platform/output.h"

namespace qov::cmd::alias {
namespace {

// Completion words for set and remove, taken from the config attached to the command.
std::vector<std::string> AliasNames(const cli::Command& cmd) {
  std::vector<std::string> names;
  for (const auto& [name, line] : ConfigFromCommand(cmd)->Aliases) names.push_back(name);
  return names;
}

// The saved aliases the rc file had to leave out: names written into the file by hand.
void NoteSkippedAliases(const cli::Command& cmd) {
  for (const std::string& note : config::SkippedAliasNotes(ConfigFromCommand(cmd)->Aliases)) {
    Note(note);
  }
}

}  // namespace

std::unique_ptr<cli::Command> NewAliasGroup() {
  return NewGroupCommand("alias", {}, "Manage shell aliases",
                         "Manage shell aliases through in the .qov/.aliasrc file");
}

void ListAliases(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "list";
  c->aliases = {"ls"};
  c->short_help = "List aliases";
  c->long_help = LongHelp(*c, "",
                          "With --json, print them as a JSON array of objects, in the order of "
                          "their names: [{\"name\": NAME, \"command\": COMMAND LINE}, ...]; no "
                          "aliases give [].");
  c->example = "  qov alias list\n  qov alias list --json | jq -r '.[].name'";
  AddJsonFlag(*c);
  c->run = [](cli::Command& cmd, const cli::Args&) {
    const auto& aliases = ConfigToShowOrEnd(cmd).Aliases;
    if (WantsJson(cmd)) {
      // Starting from an explicit array makes an empty alias table print as [] and not null.
      Json list = Json::array();
      // nlohmann reads a list of pairs that each begin with a string as an object, so this appends
      // an object and not nested arrays.
      for (const auto& [name, line] : aliases) list.push_back({{"name", name}, {"command", line}});
      PrintJson(list);
      return;
    }
    for (const auto& [name, line] : aliases) platform::Out() << name << ": " << line << "\n";
  };
}

void SetAlias(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "set";
  c->example = "  qov alias set gs git status\n  qov alias set ll -- ls -l";
  c->short_help = "Set an alias";
  c->long_help = LongHelp(*c, "NAME COMMAND... (-- before a COMMAND that has flags of its own)");
  c->args = cli::MinimumNArgs(2);
  c->Flags().Bool("overwrite", "o", false, "Overwrite an existing alias");
  c->complete_args = [](cli::Command& cmd, const cli::Args& args, std::string_view) {
    // An existing name is normally refused without --overwrite, so saved names are offered only
    // once that flag is given, and only for the first word.
    if (args.empty() && cmd.FlagChanged("overwrite")) return AliasNames(cmd);
    return std::vector<std::string>();
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    const std::string& name = args[0];
    // The rc file is sourced by the user's shell: a name that is not one plain word there
    // would run as a command.
    if (!config::IsValidAliasName(name)) {
      Fatal("Invalid alias name " + name +
            ": use letters, digits and _ (and .:+@%,- after the first character)");
    }
    bool overwrite = cmd.LookupFlag("overwrite")->GetBool();
    std::string line;
    // Joins the words after the name with single spaces: args of ll, ls, -l give "ls -l". Quotes
    // the calling shell removed are not restored.
    for (size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " " : "") + args[i];
    // Checked against the files as they are under the lock, not as this run found them.
    bool exists = false;
    ConfigLocationsOrEnd(true);
    auto saved = config::UpdateConfig(
        *ConfigFromCommand(cmd), [&](config::Config& current) -> std::expected<void, std::string> {
          auto existing = current.Aliases.find(name);
          // A saved alias with an empty command counts as free and is replaced without
          // --overwrite.
          exists = !overwrite && existing != current.Aliases.end() && !existing->second.empty();
          if (exists) {
            return std::unexpected("Alias " + name +
                                   " already exists, and overwrite is not specified");
          }
          current.Aliases[name] = line;
          return {};
        });
    // exists is set only by the callback, so its message is shown as it is, while other failures
    // get the saving prefix.
    if (!saved) Fatal(exists ? saved.error() : "Failed to save config: " + saved.error());
    NoteSkippedAliases(cmd);
  };
}

void RemoveAlias(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "remove NAME";
  c->aliases = {"rm"};
  c->short_help = "Remove an alias";
  c->long_help =
      "Remove an alias from the aliases file and rewrite the alias rc file without it. A shell "
      "that has sourced the rc file keeps the alias until it is restarted or runs unalias.";
  c->example = "  qov alias remove ll";
  c->args = cli::ExactArgs(1);
  c->complete_args = [](cli::Command& cmd, const cli::Args& args, std::string_view) {
    if (args.empty()) return AliasNames(cmd);
    return std::vector<std::string>();
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    const std::string& name = args[0];
    bool missing = false;
    ConfigLocationsOrEnd(true);
    auto saved = config::UpdateConfig(
        *ConfigFromCommand(cmd), [&](config::Config& current) -> std::expected<void, std::string> {
          // erase returns how many entries went: 0 means the name was not saved, which becomes an
          // error.
          missing = current.Aliases.erase(name) == 0;
          if (missing) return std::unexpected("Alias " + name + " does not exist");
          return {};
        });
    if (!saved) Fatal(missing ? saved.error() : "Failed to save config: " + saved.error());
    NoteSkippedAliases(cmd);
  };
}

}  // namespace qov::cmd::alias
