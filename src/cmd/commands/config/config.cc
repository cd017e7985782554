/*
 * Builds the config command group and its set, get and unset subcommands over the settings table
 * in qov::config. Set and unset both resolve the typed group and key first, then write through
 * SetConfigValue, unset passing the setting's default as the new value. Get only reads: --value
 * prints one resolved setting, while the text and JSON listings share GroupValues and the same
 * rules for choosing groups. Completion mirrors each command's lookup, so words match in any
 * letter case except where the listing needs them exactly as written. After Fatal the callbacks
 * use results without checking again, so they rely on it not returning.
 */
#include "cmd/commands/config/config.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cmd/utils/command_group.h"
#include "cmd/utils/config_context.h"
#include "cmd/utils/json_output.h"
#include "cmd/utils/report.h"
#include "config/config.h"
#include "config/settings.h"
#include "config/settings_table.h"
#include "platform/output.h"

namespace qov::cmd::config {
namespace {

namespace store = qov::config;

std::vector<std::string> GroupWords() {
  std::vector<std::string> words;
  for (const store::NamedField& g : store::SettingsGroups()) words.emplace_back(g.key);
  return words;
}

// Key words of the group the user typed: in any case, as `set` accepts it, or only as written
// in the settings, as `get` looks it up.
std::vector<std::string> KeyWords(std::string_view group_word, bool exact_case) {
  std::vector<std::string> words;
  auto groups = store::SettingsGroups();
  auto group = store::FindField(groups, group_word);
  if (!group) return words;
  // FindField also accepts "Uploads" for uploads, but the listing does not and would print all
  // groups, so with exact_case such a word gets no keys.
  if (exact_case && std::ranges::none_of(
                        groups, [&](const store::NamedField& g) { return g.key == group_word; })) {
    return words;
  }
  for (const store::NamedField& k : store::GroupKeys(*group)) words.emplace_back(k.key);
  return words;
}

// The number of words already typed picks the list: none gives groups, one gives that group's
// keys, more give nothing.
std::vector<std::string> CompleteGroupAndKey(const cli::Args& args, bool exact_case) {
  if (args.empty()) return GroupWords();
  if (args.size() == 1) return KeyWords(args[0], exact_case);
  return {};
}

// The values a setting takes, for its value word: the boolean offers its two usual words.
std::vector<std::string> CompleteValue(const cli::Command& command, const cli::Args& args) {
  // Both words must be present: the set command calls this only when args holds exactly two. An
  // unknown group or key yields no words rather than an error.
  auto field = store::FindSetting(args[0], args[1]);
  if (!field) return {};
  auto allowed = store::AllowedValues(*field, KnownValuesFromCommand(command));
  if (!allowed) return {};
  // A list containing "true" marks the boolean; other spellings it may hold are not offered.
  if (std::ranges::find(*allowed, "true") != allowed->end()) return {"true", "false"};
  return *allowed;
}

// The keys of the group in the settings' order, each with its display value.
std::vector<std::pair<std::string, std::string>> GroupValues(
    const store::Config& config, const std::string& group,
    const std::map<std::string, std::string>& keys) {
  std::vector<std::pair<std::string, std::string>> values;
  // Walking the settings table, not the map, is what fixes the order. keys must hold every key the
  // table lists for this group, as at() throws std::out_of_range otherwise.
  for (const store::SettingField& f : store::kSettingFields) {
    if (f.group_key != group) continue;
    std::string key(f.key);
    values.emplace_back(key, store::DisplayValue(config, key, keys.at(key)));
  }
  return values;
}

void PrintGroup(const store::Config& config, const std::string& group,
                const std::map<std::string, std::string>& keys) {
  platform::Out() << group << ":\n";
  for (const auto& [key, value] : GroupValues(config, group, keys)) {
    platform::Out() << "  " << key << " = " << value << "\n";
  }
}

Json GroupJson(const store::Config& config, const std::string& group,
               const std::map<std::string, std::string>& keys) {
  Json object = Json::object();
  // Values are stored as strings, so localInit appears as "false" in quotes and not as a JSON
  // boolean.
  for (const auto& [key, value] : GroupValues(config, group, keys)) object[key] = value;
  return object;
}

// The listing `get` prints, as one object of groups, each an object of keys: the groups the
// words choose as the listing does, a key the group does not have as null.
Json SettingsJson(const store::Config& config, const cli::Args& args) {
  store::SettingsMap settings = store::GetCurrentSettingsMap(config);
  // end() stands for both no words and an unknown group; either way the last branch lists every
  // group, even if a key was given.
  auto group = args.empty() ? settings.end() : settings.find(args[0]);
  Json out = Json::object();
  if (group != settings.end() && args.size() == 2) {
    auto value = group->second.find(args[1]);
    // The first index creates the group object and the second the key in it, which gives the shape
    // {"uploads": {"pastebinUrl": ...}}.
    out[args[0]][args[1]] = value == group->second.end()
                                ? Json(nullptr)
                                : Json(store::DisplayValue(config, args[1], value->second));
  } else if (group != settings.end()) {
    out[group->first] = GroupJson(config, group->first, group->second);
  } else {
    for (const store::NamedField& g : store::SettingsGroups()) {
      std::string key(g.key);
      // at() throws if the map lacks a group named by SettingsGroups, so the two must agree.
      out[key] = GroupJson(config, key, settings.at(key));
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<cli::Command> NewConfigGroup() {
  return NewGroupCommand("config", {"cfg"}, "Manage configuration, aliases and settings for qov");
}

void SetConfig(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "set [group] [key] [value]";
  c->aliases = {"s"};
  c->short_help = "Set configuration key/value";
  c->long_help = LongHelp(
      *c, "",
      "Group and key match in any letter case. The value is stored as typed, for localInit as "
      "true or false (a word it does not know is false); a value outside a setting's known ones "
      "(the package managers, the boolean's words) earns a warning naming them. An empty text "
      "returns a text setting to its default, as qov config unset does.");
  c->example =
      "  qov config set uploads pastebinUrl https://paste.example.org\n"
      "  qov config set packages defaultPackageManager apt";
  c->args = cli::ExactArgs(3);
  c->complete_args = [](cli::Command& cmd, const cli::Args& args, std::string_view) {
    return args.size() == 2 ? CompleteValue(cmd, args) : CompleteGroupAndKey(args, false);
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    store::Config& config = *ConfigFromCommand(cmd);
    // Resolved before anything is written, so a bad group or key ends the run with the config
    // unchanged.
    auto change = store::ResolveSetting(args[0], args[1], args[2]);
    if (!change) Fatal("Failed to set configuration value: " + change.error());
    platform::Out() << change->Announcement() << "\n";
    // An unfamiliar value only earns a warning: the code goes on and stores it.
    if (auto warning = store::UnknownValueWarning(*change, KnownValuesFromCommand(cmd))) {
      Warn(*warning);
    }
    ConfigLocationsOrEnd(true);
    if (auto set = store::SetConfigValue(config, *change, Warn); !set) {
      Fatal("Failed to set configuration value: " + set.error());
    }
    for (const std::string& note : store::SkippedAliasNotes(config.Aliases)) Note(note);
  };
}

void GetConfig(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "get [group] [key]";
  c->example = "  qov config get\n  qov config get uploads pastebinUrl";
  c->aliases = {"g"};
  c->short_help = "Get configuration value";
  c->long_help = LongHelp(
      *c, "",
      "Without --value, list the settings: all of them, one group, or one key. With --value "
      "GROUP KEY, print that setting's value alone on one line, for scripts; group and key then "
      "match in any letter case, as for qov config set, and an unknown one is an error. A "
      "stored transfer.sh password shows as ******** either way.\n\n"
      "With --json, print the same listing as one JSON object: each group's YAML key (packages, "
      "uploads, secenv) holds an object of its keys (defaultPackageManager, pastebinUrl, ...), "
      "each with its display value as a string, localInit included (\"false\"). Group and key "
      "words choose the groups as in the listing; a key the group does not have is null.");
  c->example =
      "  qov config get uploads\n"
      "  url=$(qov config get --value uploads pastebinUrl)\n"
      "  qov config get --json | jq -r .uploads.pastebinUrl";
  c->args = cli::MaximumNArgs(2);
  c->Flags().Bool("value", "", false, "Print only the value of GROUP KEY, for scripts");
  AddJsonFlag(*c);
  c->complete_args = [](cli::Command& cmd, const cli::Args& args, std::string_view) {
    // --value looks words up in any case, the listing only as written, so completion follows the
    // flag.
    return CompleteGroupAndKey(args, !cmd.LookupFlag("value")->GetBool());
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    const store::Config& config = ConfigToShowOrEnd(cmd);
    if (WantsJson(cmd)) {
      // Checked inside the --json branch because that branch returns before --value is looked at;
      // without it --value would be silently ignored.
      if (cmd.LookupFlag("value")->GetBool()) {
        Fatal("Failed to get configuration value: --value and --json exclude each other");
      }
      PrintJson(SettingsJson(config, args));
      return;
    }
    if (cmd.LookupFlag("value")->GetBool()) {
      // The count has to be checked here, as MaximumNArgs(2) also lets through zero or one word
      // and both are indexed below.
      if (args.size() != 2)
        Fatal("Failed to get configuration value: --value needs a group and a key");
      auto field = store::FindSetting(args[0], args[1]);
      if (!field) Fatal("Failed to get configuration value: " + field.error());
      platform::Out() << store::ShownValue(config, *field) << "\n";
      return;
    }
    store::SettingsMap settings = store::GetCurrentSettingsMap(config);
    // Printed only for the plain listing; the JSON and --value branches have returned, so their
    // output stays free of this header.
    platform::Out() << "Settings:\r\n\r\n";
    // Groups are looked up exactly as typed here, unlike `set`.
    auto group = args.empty() ? settings.end() : settings.find(args[0]);
    if (group != settings.end() && args.size() == 2) {
      auto value = group->second.find(args[1]);
      // An unknown key of a known group shows an empty value, "uploads.nope = ", where the JSON
      // listing gives null.
      std::string shown =
          value == group->second.end() ? "" : store::DisplayValue(config, args[1], value->second);
      platform::Out() << args[0] << "." << args[1] << " = " << shown << "\n";
    } else if (group != settings.end()) {
      PrintGroup(config, group->first, group->second);
    } else {
      // Reached with no words or an unknown group: "Uploads" lists everything instead of failing.
      for (const store::NamedField& g : store::SettingsGroups()) {
        std::string key(g.key);
        PrintGroup(config, key, settings.at(key));
      }
    }
  };
}

void UnsetConfig(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "unset [group] [key]";
  c->short_help = "Return a setting to its default";
  c->long_help =
      "Return a setting to its default: an empty text, or false for localInit. Group and key "
      "match in any letter case, as for qov config set; unsetting the transfer.sh password also "
      "removes it from the secret store.";
  c->example = "  qov config unset uploads pastebinUrl";
  c->args = cli::ExactArgs(2);
  c->complete_args = [](cli::Command&, const cli::Args& args, std::string_view) {
    // With two words typed this returns nothing, as unset takes no value.
    return CompleteGroupAndKey(args, false);
  };
  c->run = [](cli::Command& cmd, const cli::Args& args) {
    store::Config& config = *ConfigFromCommand(cmd);
    auto field = store::FindSetting(args[0], args[1]);
    if (!field) Fatal("Failed to unset configuration value: " + field.error());
    ConfigLocationsOrEnd(true);
    // Unsetting is a set to the default, through the same call as the set command and with the
    // same warning callback.
    if (auto set = store::SetConfigValue(config, store::DefaultSetting(*field), Warn); !set) {
      Fatal("Failed to unset configuration value: " + set.error());
    }
    for (const std::string& note : store::SkippedAliasNotes(config.Aliases)) Note(note);
  };
}

}  // namespace qov::cmd::config
