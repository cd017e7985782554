#include "cmd/commands/packages/packages.h"

#include <expected>
#include <string_view>
#include <vector>

#include "cmd/commands/packages/detect.h"
#include "cmd/commands/packages/join.h"
#include "cmd/commands/packages/operation.h"
#include "cmd/utils/process.h"
#include "platform/log.h"

namespace qov::cmd::packages {
namespace {

struct Subcommand {
  std::string_view word;
  std::vector<std::string> aliases;
  std::string_view short_help;
  std::string_view operation;
};

// The flag if the command sees it with that type; the error reads like the flag library's.
std::expected<const cli::Flag*, std::string> FlagOfType(const cli::Command& command,
                                                        std::string_view name, cli::FlagType type,
                                                        std::string_view type_name) {
  const cli::Flag* flag = command.LookupFlag(name);
  if (flag == nullptr) {
    return std::unexpected("flag accessed but not defined: " + std::string(name));
  }
  if (flag->type() != type) {
    return std::unexpected("trying to get " + std::string(type_name) + " value of flag " +
                           std::string(name) + " of another type");
  }
  return flag;
}

std::vector<std::string> CompleteBackend(cli::Command&, const cli::Args&, std::string_view) {
  std::vector<std::string> names = VendorNames();
  names.push_back("auto");
  return names;
}

}  // namespace

std::unique_ptr<cli::Command> GetCommandGroup() {
  auto group = std::make_unique<cli::Command>();
  group->use = "packages [command] [flags]";
  group->aliases = {"package", "pkg", "p"};
  group->short_help = "packages";
  group->long_help =
      "packages\n\nThe package manager gets no standard input: a question it asks is answered "
      "by -y, or ends the run.";
  group->example = "qov packages install -y <package>";
  group->PersistentFlags().Bool("yes", "y", false, "Assume yes to all prompts");
  group->PersistentFlags().String("backend", "b", "auto",
                                  "Backend to use for the command, or auto");
  group->RegisterFlagCompletion("backend", CompleteBackend);
  AddRunModeFlags(*group);
  return group;
}

void AddAllCommands(cli::Command& group) {
  const Subcommand subcommands[] = {
      {"list-installed", {"list", "lsi", "ls"}, "List installed packages", "list-installed"},
      {"update", {}, "Update packages", "update"},
      {"upgrade", {}, "Upgrade packages", "upgrade"},
      {"upgrade-all", {}, "Upgrade all packages", "upgrade-all"},
      {"install", {"i", "add"}, "Install packages", "install"},
      {"remove", {"uninstall", "delete", "rm"}, "Remove packages", "remove"},
      {"search", {"find"}, "Search for packages", "search"},
      {"info", {"show", "i"}, "Get info about packages", "info"},
  };
  for (const Subcommand& s : subcommands) {
    cli::Command* c = group.AddCommand();
    c->use = s.word;
    c->aliases = s.aliases;
    c->short_help = s.short_help;
    c->run = RunCommand(std::string(s.operation));
  }
}

Vendor GetVendor(const cli::Command& command, const cli::Args& words) {
  auto backend_flag = FlagOfType(command, "backend", cli::FlagType::kString, "string");
  if (!backend_flag) platform::Fatal("Error getting backend: " + backend_flag.error());
  std::string backend = (*backend_flag)->value();

  if (backend == "auto") {
    auto guess = BestGuessPackageManager(kOsReleasePath);
    if (!guess) platform::Fatal(guess.error());
    backend = *guess;
  }

  std::optional<Vendor> vendor = LookupVendor(backend);
  if (!vendor) {
    platform::Fatal("Backend " + backend +
                    " not supported, allowed backends: " + Join(VendorNames(), ", ") + " or auto");
  }

  auto yes_flag = FlagOfType(command, "yes", cli::FlagType::kBool, "bool");
  if (!yes_flag) platform::Fatal("Error getting confirm flag: " + yes_flag.error());

  return WorkingCopy(*std::move(vendor), (*yes_flag)->GetBool(), words);
}

cli::RunFunc RunCommand(std::string operation) {
  return [operation = std::move(operation)](cli::Command& command, const cli::Args& words) {
    Vendor vendor = GetVendor(command, words);
    std::optional<std::string> tmpl = OperationTemplate(vendor, operation, !words.empty());
    if (!tmpl) {
      platform::Fatal("Command " + operation +
                      " not supported, valid options are: list-installed, update, upgrade, "
                      "upgrade-all, install, remove, search, info");
    }
    // The line goes in as an argument, not as the format itself, so that a '%' in the
    // user's words reaches the package manager unchanged.
    RunBash("%s", {SudoIfNotRoot(vendor.TemplateString(*tmpl))}, RunModeOf(command));
  };
}

}  // namespace qov::cmd::packages
