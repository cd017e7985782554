/*
 * Builds the `set` and `get` subcommands with their word completion. `set` resolves the typed
 * words to a change, announces it, saves it through SetConfigValue and then notes the aliases left
 * out of the rc file. `get` takes a map of the current values and prints one value, one group or
 * all groups. Both dereference FromCommand's result unchecked, so the configuration must be
 * attached to the command before they run.
 */
#include "config/commands.h"

#include <algorithm>

#include "cmd/utils/report.h"
#include "config/config.h"
#include "config/settings.h"
#include "config/settings_table.h"
#include "platform/output.h"

namespace qov::config {
namespace {

using cmd::Fatal;
using cmd::Note;

std::vector<std::string> GroupWords() {
  std::vector<std::string> words;
  for (const NamedField& g : SettingsGroups()) words.emplace_back(g.key);
  return words;
}

// Key words of the group the user typed: in any case, as `set` accepts it, or only as written
// in the settings, as `get` looks it up.
std::vector<std::string> KeyWords(std::string_view group_word, bool exact_case) {
  std::vector<std::string> words;
  auto groups = SettingsGroups();
  auto group = FindField(groups, group_word);
  if (!group) return words;
  // FindField also matches a word in another case, so without this comparison `get` would be
  // offered keys for a group word that it then does not find.
  if (exact_case &&
      std::ranges::none_of(groups, [&](const NamedField& g) { return g.key == group_word; })) {
    return words;
  }
  for (const NamedField& k : GroupKeys(*group)) words.emplace_back(k.key);
  return words;
}

// `args` are the words before the one being completed: none offers groups, one offers that group's
// keys, and after two nothing is offered.
std::vector<std::string> CompleteGroupAndKey(const cli::Args& args, bool exact_case) {
  if (args.empty()) return GroupWords();
  if (args.size() == 1) return KeyWords(args[0], exact_case);
  return {};
}

// Goes through the table, not the map, so that keys come in table order. `keys` must hold each
// table key of the group, since at() throws on a missing one.
void PrintGroup(const Config& config, const std::string& group,
                const std::map<std::string, std::string>& keys) {
  platform::Out() << group << ":\n";
  for (const SettingField& f : kSettingFields) {
    if (f.group_key != group) continue;
    std::string key(f.key);
    platform::Out() << "  " << key << " = " << DisplayValue(config, key, keys.at(key)) << "\n";
  }
}

}  // namespace

void SetConfig(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "set [group] [key] [value]";
  c->example = "  qov config set packages defaultPackageManager apt";
  c->aliases = {"s"};
  c->short_help = "Set configuration key/value";
  c->args = cli::ExactArgs(3);
  c->complete_args = [](cli::Command&, const cli::Args& args, std::string_view) {
    return CompleteGroupAndKey(args, false);
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    Config& config = *FromCommand(cmd);
    auto change = ResolveSetting(args[0], args[1], args[2]);
    if (!change) Fatal("Failed to set configuration value: " + change.error());
    // Printed before the save, so when the save fails the announcement is followed by the log
    // line.
    platform::Out() << change->Announcement() << "\n";
    if (auto set = SetConfigValue(config, *change); !set) {
      Fatal("Failed to set configuration value: " + set.error());
    }
    for (const std::string& note : SkippedAliasNotes(config.Aliases)) Note(note);
  };
}

void GetConfig(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "get [group] [key]";
  c->example = "  qov config get\n  qov config get uploads pastebinUrl";
  c->aliases = {"g"};
  c->short_help = "Get configuration value";
  c->args = cli::MaximumNArgs(2);
  c->complete_args = [](cli::Command&, const cli::Args& args, std::string_view) {
    return CompleteGroupAndKey(args, true);
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    const Config& config = *FromCommand(cmd);
    SettingsMap settings = GetCurrentSettingsMap(config);
    platform::Out() << "Settings:\r\n\r\n";
    // Groups are looked up exactly as typed here, unlike `set`.
    auto group = args.empty() ? settings.end() : settings.find(args[0]);
    // end() stands for no group typed as well as for one not found, so both print all groups. A
    // key not found prints an empty value: uploads and x give "uploads.x = ".
    if (group != settings.end() && args.size() == 2) {
      auto value = group->second.find(args[1]);
      std::string shown =
          value == group->second.end() ? "" : DisplayValue(config, args[1], value->second);
      platform::Out() << args[0] << "." << args[1] << " = " << shown << "\n";
    } else if (group != settings.end()) {
      PrintGroup(config, group->first, group->second);
    } else {
      for (const NamedField& g : SettingsGroups()) {
        std::string key(g.key);
        PrintGroup(config, key, settings.at(key));
      }
    }
  };
}

}  // namespace qov::config
