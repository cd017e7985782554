#include "cmd/commands/secenv/secenv.h"

#include <iostream>
#include <string>

#include "cmd/commands/secenv/secure_environment.h"
#include "cmd/utils/prompt.h"

namespace qov::cmd::secenv {
namespace {

constexpr char kDefaultEnvironment[] = "qov";

// The environment named by --env; an empty value names the default one.
std::string EnvironmentName(const cli::Command& cmd) {
  return GetStringFlag(cmd, "env", kDefaultEnvironment);
}

}  // namespace

std::unique_ptr<cli::Command> NewSecenvGroup() {
  auto group = std::make_unique<cli::Command>();
  group->use = "secenv";
  group->aliases = {"env", "se"};
  group->short_help = "Secure environment variables, files and related commands";
  group->PersistentFlags().String("env", "e", kDefaultEnvironment,
                                  "Environment to use. Default is qov");
  return group;
}

void Init(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "init";
  c->aliases = {"golang"};
  c->short_help = "Initialize the secure environment";
  c->Flags().String("description", "d", "", "Set a description for the secure environment");
  c->run = [](cli::Command& cmd, const cli::Args&) {
    SecureEnvironment env;
    env.Name = EnvironmentName(cmd);
    env.Desc = cmd.LookupFlag("description")->value();
    if (env.Desc.empty()) {
      env.Desc = AskString("Enter a description for the secure environment", false);
    }
    env.Vars.emplace();
    env.Files.emplace();
    env.Init();
    std::cout << "Secure environment initialized successfully.\n"
              << "Name: " << env.Name << "\n"
              << "Description: " << env.Desc << "\n";
  };
}

void ListEnv(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "list";
  c->aliases = {"ls"};
  c->short_help = "List all secure environments";
  c->run = [](cli::Command& cmd, const cli::Args&) {
    SecureEnvironment env;
    env.Name = EnvironmentName(cmd);
    auto names = env.List();
    if (!names) {
      std::cout << "Error listing secure environments: " << names.error() << "\n";
      return;
    }
    std::cout << "Environments: \n";
    for (const std::string& name : *names) std::cout << "[" << name << "]\n";
  };
}

}  // namespace qov::cmd::secenv
