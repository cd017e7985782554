#include "cmd/commands/packages/packages.h"

#include <expected>
#include <string_view>
#include <vector>

#include "cmd/commands/packages/detect.h"
#include "cmd/commands/packages/join.h"
#include "cmd/commands/packages/operation.h"
#include "cmd/utils/process.h"
#include "cmd/utils/report.h"

namespace qov::cmd::packages {
namespace {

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
  names.emplace_back("auto");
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
  for (const Operation& operation : Operations()) {
    cli::Command* c = group.AddCommand();
    c->use = std::string(operation.word) + " " + std::string(operation.arguments);
    c->example = operation.example;
    c->aliases = operation.aliases;
    c->short_help = operation.short_help;
    c->run = RunCommand(operation);
  }
}

Vendor GetVendor(const cli::Command& command, const cli::Args& words) {
  auto backend_flag = FlagOfType(command, "backend", cli::FlagType::kString, "string");
  if (!backend_flag) Fatal("Error getting backend: " + backend_flag.error());
  std::string backend = (*backend_flag)->value();

  if (backend == "auto") {
    auto guess = BestGuessPackageManager(kOsReleasePath);
    if (!guess) Fatal(guess.error());
    backend = *guess;
  }

  std::optional<Vendor> vendor = LookupVendor(backend);
  if (!vendor) {
    Fatal("Backend " + backend + " not supported, allowed backends: " + Join(VendorNames(), ", ") +
          " or auto");
  }

  auto yes_flag = FlagOfType(command, "yes", cli::FlagType::kBool, "bool");
  if (!yes_flag) Fatal("Error getting confirm flag: " + yes_flag.error());

  return WorkingCopy(*std::move(vendor), (*yes_flag)->GetBool(), words);
}

cli::RunFunc RunCommand(const Operation& operation) {
  return [&operation](cli::Command& command, const cli::Args& words) {
    Vendor vendor = GetVendor(command, words);
    auto line = vendor.TemplateString(OperationTemplate(vendor, operation, !words.empty()));
    if (!line) Fatal("Error parsing template: " + line.error());
    // The line goes in as an argument, not as the format itself, so that a '%' in the
    // user's words reaches the package manager unchanged.
    RunBash("%s", {SudoIfNotRoot(*line)}, RunModeOf(command));
  };
}

}  // namespace qov::cmd::packages
