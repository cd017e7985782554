/*
 * Builds the secenv command group and the commands that deal with an environment as a whole:
 * creating, listing, showing and deleting one. NewSecenvGroup makes the group with the --env flag
 * its commands share; the functions after it take a group and add one command each, whose work is
 * done in its run callback. A callback starts with a fresh SecureEnvironment and Prepare, then
 * reaches the store through Init or LoadExistingOrEnd before it uses what is there. Failures end
 * the run through Fatal or FailOnStdout. The output gives names, descriptions and file sizes,
 * while values and contents stay out of it.
 */
#include "cmd/commands/secenv/secenv.h"

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cmd/commands/secenv/common.h"
#include "cmd/commands/secenv/secure_environment.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/json_output.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/output.h"
#include "platform/terminal.h"

namespace qov::cmd::secenv {
namespace {

// "1 variable", "2 files".
std::string Count(std::size_t n, const std::string& what) {
  // Adds a plain "s" for any number but 1, 0 included ("0 files"), so `what` has to be a word with
  // a regular plural.
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// An absent collection counts as an empty one.
std::size_t Size(const std::optional<SecureItems>& items) { return items ? items->size() : 0; }

// What `show --json` prints: names, descriptions and sizes; never a value or a file's content.
Json ShowJson(const SecureEnvironment& env) {
  // An absent collection becomes an empty array and not null, so a script can iterate over
  // .variables[] without a check.
  auto items = [](const std::optional<SecureItems>& stored, bool with_size) {
    Json list = Json::array();
    if (!stored) return list;
    for (const auto& [name, item] : *stored) {
      // The JSON library turns a list of pairs that each start with a string into an object, so
      // this is {"name": ..., "description": ...} and not an array.
      Json entry = {{"name", name}, {"description", item.Desc}};
      // The size is in bytes, 0 for an item without data. It is asked for with files alone, since
      // the length of a variable's value would tell something about the secret.
      if (with_size) entry["size"] = item.Data.value_or("").size();
      list.push_back(std::move(entry));
    }
    return list;
  };
  return {{"name", env.Name},
          {"description", env.Desc},
          {"variables", items(env.Vars, false)},
          {"files", items(env.Files, true)}};
}

}  // namespace

// The caller owns the group and adds the commands to it. --env is a persistent flag, so it is
// declared once here and holds for the commands below the group.
std::unique_ptr<cli::Command> NewSecenvGroup() {
  auto group = std::make_unique<cli::Command>();
  group->use = "secenv";
  group->aliases = {"env", "se"};
  group->short_help = "Secure environment variables, files and related commands";
  group->PersistentFlags().String("env", "e", kDefaultEnvironment,
                                  "Environment to use. Default is qov");
  group->RegisterFlagCompletion("env", CompleteEnvironments);
  return group;
}

void Init(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "init";
  c->aliases = {"golang"};
  c->example = "  qov secenv init -e work";
  c->short_help = "Initialize the secure environment";
  c->Flags().String("description", "d", "", "Set a description for the secure environment");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    SecureEnvironment env;
    Prepare(cmd, env);
    env.Desc = cmd.LookupFlag("description")->value();
    // An empty description given with -d "" cannot be told from a missing one, so it leads to the
    // prompt as well.
    if (env.Desc.empty()) {
      env.Desc = AskString("Enter a description for the secure environment", false);
    }
    // Both collections are set to present but empty before Init, as a default environment may hold
    // them as absent, which other code here tells apart.
    env.Vars.emplace();
    env.Files.emplace();
    if (auto initialised = env.Init(); !initialised) Fatal(initialised.error());
    platform::Out() << "Secure environment initialized successfully.\n"
                    << "Name: " << env.Name << "\n"
                    << "Description: " << env.Desc << "\n";
  };
}

void ListEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "list";
  c->aliases = {"ls"};
  c->short_help = "List all secure environments";
  c->long_help = LongHelp(*c, "",
                          "With --json, print them as a JSON array of objects: [{\"name\": NAME}, "
                          "...], in the order the store gives them; a failure is then reported on "
                          "standard error only, so that standard output holds JSON or nothing.");
  c->example = "  qov secenv list\n  qov secenv list --json | jq -r '.[].name'";
  AddJsonFlag(*c);
  c->run = [](cli::Command& cmd, const cli::Args&) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // A failure to reach the environment ends the run with a log line; only the listing's
    // own failure is reported on standard output.
    if (auto initialised = env.Init(); !initialised) Fatal(initialised.error());
    auto names = env.List();
    // Left empty on success; names.error() may be read only when the listing failed.
    std::string failure = names ? "" : "Error listing secure environments: " + names.error();
    if (WantsJson(cmd)) {
      // Fatal keeps the message off standard output, so a program reading the JSON gets no stray
      // text.
      if (!names) Fatal(failure);
      Json list = Json::array();
      // Each name becomes an object with one key, so an environment called work gives [{"name":
      // "work"}].
      for (const std::string& name : *names) list.push_back({{"name", name}});
      PrintJson(list);
      return;
    }
    // Has to end the run, because *names is read right below.
    if (!names) FailOnStdout(failure + "\n");
    platform::Out() << "Environments: \n";
    for (const std::string& name : *names) platform::Out() << "[" << name << "]\n";
  };
}

void ShowEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "show";
  c->example =
      "  qov secenv show -e work\n  qov secenv show -e work --json | jq -r '.variables[].name'";
  c->short_help = "Show the environment's description, variable names and file names";
  c->long_help = LongHelp(
      *c, "",
      "A value or a file's content is never shown.\n\n"
      "With --json, print one JSON object: {\"name\": NAME, \"description\": TEXT, "
      "\"variables\": [{\"name\": NAME, \"description\": TEXT}, ...], \"files\": [{\"name\": "
      "NAME, \"description\": TEXT, \"size\": BYTES}, ...]}, each list in the order of the "
      "names.");
  c->args = cli::ExactArgs(0);
  AddJsonFlag(*c);
  c->run = [](cli::Command& cmd, const cli::Args&) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // Ends the run when the environment does not exist, so what follows can rely on a loaded one.
    LoadExistingOrEnd(env);
    if (WantsJson(cmd)) {
      PrintJson(ShowJson(env));
      return;
    }
    platform::Out() << "Name: " << env.Name << "\n"
                    << "Description: " << env.Desc << "\n"
                    << "Variables:\n";
    if (env.Vars) {
      // The row of asterisks has a fixed length, so it gives away neither how long a value is nor
      // whether it is empty.
      for (const auto& [name, item] : *env.Vars) platform::Out() << "  " << name << " = ********\n";
    }
    platform::Out() << "Files:\n";
    if (env.Files) {
      for (const auto& [name, item] : *env.Files) {
        // A file of one byte shows as "(1 byte)", an empty one or one without data as "(0 bytes)".
        platform::Out() << "  " << name << " (" << Count(item.Data.value_or("").size(), "byte")
                        << ")\n";
      }
    }
  };
}

void DeleteEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "delete";
  c->example = "  qov secenv delete -e work\n  qov secenv delete -e work -y";
  c->short_help = "Delete the whole environment, after a confirmation";
  c->args = cli::ExactArgs(0);
  c->Flags().Bool("yes", "y", false, "Delete without asking");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    SecureEnvironment env;
    Prepare(cmd, env);
    // Loaded although it is about to go: the question below needs the counts, and a name that does
    // not exist should end the run before anything is asked.
    LoadExistingOrEnd(env);
    if (!cmd.LookupFlag("yes")->GetBool()) {
      // Without a terminal there may be nobody to answer, and piped input could be taken for a
      // yes, so a script has to pass --yes.
      if (!platform::IsTerminal(STDIN_FILENO)) {
        Fatal("Not deleting secure environment " + Quoted(env.Name) +
              " without a confirmation: standard input is not a terminal (--yes "
              "deletes without asking)");
      }
      // The question goes to standard error, which keeps standard output for the result. It has no
      // line end, so it is flushed to be visible before the wait for input.
      platform::Err() << "Delete secure environment " << Quoted(env.Name) << " with "
                      << Count(Size(env.Vars), "variable") << " and "
                      << Count(Size(env.Files), "file") << "? [y/N] " << platform::flush;
      auto answer = ReadInputLine();
      // Input that ends without an answer is treated like a no, in keeping with the capital N of
      // the prompt.
      if (!answer || !IsYes(*answer)) {
        Fatal("Nothing was deleted");
      }
    }
    // The result has two levels: an error when the deletion failed, and false when there was
    // nothing to delete, as can happen if another process removed the environment while the
    // question was open.
    auto deleted = env.Delete();
    if (!deleted) Fatal(deleted.error());
    if (!*deleted) Fatal("Secure environment " + Quoted(env.Name) + " does not exist");
    platform::Out() << "Deleted secure environment " << Quoted(env.Name) << ".\n";
  };
}

}  // namespace qov::cmd::secenv
