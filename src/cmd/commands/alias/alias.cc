#include "cmd/commands/alias/alias.h"

#include <iostream>

#include "config/config.h"
#include "platform/log.h"

namespace qov::cmd::alias {

void ListAliases(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "list";
  c->aliases = {"ls"};
  c->short_help = "List aliases";
  c->run = [](cli::Command& cmd, const cli::Args&) {
    for (const auto& [name, line] : config::FromCommand(cmd)->Aliases) {
      std::cout << name << ": " << line << "\n";
    }
  };
}

void SetAlias(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "set";
  c->short_help = "Set an alias";
  c->args = cli::MinimumNArgs(2);
  c->Flags().Bool("overwrite", "o", false, "Overwrite an existing alias");
  c->complete_args = [](cli::Command& cmd, const cli::Args& args, std::string_view) {
    std::vector<std::string> names;
    if (args.empty() && cmd.FlagChanged("overwrite")) {
      for (const auto& [name, line] : config::FromCommand(cmd)->Aliases) names.push_back(name);
    }
    return names;
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    config::Config& config = *config::FromCommand(cmd);
    const std::string& name = args[0];
    // The rc file is sourced by the user's shell: a name that is not one plain word there
    // would run as a command.
    if (!config::IsValidAliasName(name)) {
      platform::Fatal("Invalid alias name " + name +
                      ": use letters, digits and _ (and .:+@%,- after the first character)");
    }
    bool overwrite = cmd.LookupFlag("overwrite")->GetBool();
    auto existing = config.Aliases.find(name);
    if (!overwrite && existing != config.Aliases.end() && !existing->second.empty()) {
      platform::Fatal("Alias " + name + " already exists, and overwrite is not specified");
    }
    std::string line;
    for (size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " " : "") + args[i];
    config.Aliases[name] = line;
    if (auto saved = config::SaveConfig(config); !saved) {
      platform::Fatal("Failed to save config: " + saved.error());
    }
  };
}

}  // namespace qov::cmd::alias
