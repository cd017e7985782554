/*
 * Builds the packages command group and carries a call from its flags to a shell line.
 * ResolveBackend turns --backend, or detection, into a record; GetVendor adds the confirm flag and
 * the package words; the closure from RunCommand expands the operation's template and hands the
 * line to bash. The which subcommand goes through the same ResolveBackend, so it reports the
 * choice the operations would make. Errors travel as text up to GetVendor or a run action, which
 * ends the program with them.
 */
#include "cmd/commands/packages/packages.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "cmd/commands/packages/detect.h"
#include "cmd/commands/packages/join.h"
#include "cmd/commands/packages/operation.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/config_context.h"
#include "cmd/utils/json_output.h"
#include "cmd/utils/process.h"
#include "cmd/utils/report.h"
#include "config/config.h"
#include "platform/output.h"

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
  // Checking the type before the flag is handed out lets callers read it with value() or GetBool()
  // without testing it again.
  if (flag->type() != type) {
    return std::unexpected("trying to get " + std::string(type_name) + " value of flag " +
                           std::string(name) + " of another type");
  }
  return flag;
}

std::vector<std::string> CompleteBackend(cli::Command&, const cli::Args&, std::string_view) {
  return BackendValues();
}

}  // namespace

std::vector<std::string> BackendValues() {
  std::vector<std::string> names = VendorNames();
  names.emplace_back("auto");
  return names;
}

std::unique_ptr<cli::Command> NewPackagesGroup() {
  auto group = std::make_unique<cli::Command>();
  group->use = "packages [command] [flags]";
  group->aliases = {"package", "pkg", "p"};
  group->short_help = "packages";
  group->long_help = "packages";
  group->example = "qov packages install -y <package>";
  // These two flags are persistent, so the subcommands see them too. ResolveBackend and GetVendor
  // look them up by these names and with these types; a change here must be made there as well.
  group->PersistentFlags().Bool("yes", "y", false, "Assume yes to all prompts");
  group->PersistentFlags().String("backend", "b", "auto",
                                  "Backend to use for the command, or auto");
  group->RegisterFlagCompletion("backend", CompleteBackend);
  AddRunModeFlags(*group);
  return group;
}

void AddAllCommands(cli::Command& group) {
  // The loop must run over references to the table's rows, not copies: RunCommand captures the row
  // by reference and uses it later, when the subcommand runs.
  for (const Operation& operation : Operations()) {
    cli::Command* c = group.AddCommand();
    c->use = operation.word;
    c->example = operation.example;
    c->aliases = operation.aliases;
    c->short_help = operation.short_help;
    c->long_help = LongHelp(*c, operation.arguments);
    c->run = RunCommand(operation);
  }
}

// Both ways of choosing end in the same table lookup, so a typed name and a detected one are
// checked alike. GetVendor passes no steps, which is why they are tested for null before each use
// here.
std::expected<Vendor, std::string> ResolveBackend(const cli::Command& command,
                                                  std::vector<std::string>* steps) {
  auto backend_flag = FlagOfType(command, "backend", cli::FlagType::kString, "string");
  if (!backend_flag) return std::unexpected("Error getting backend: " + backend_flag.error());
  std::string backend = (*backend_flag)->value();

  // The word "auto" is replaced by a real name before the lookup, so it needs no record of its
  // own.
  if (backend == "auto") {
    if (steps != nullptr) steps->emplace_back("chosen by detection (--backend auto)");
    auto guess = BestGuessPackageManager(kOsReleasePath, steps);
    if (!guess) return std::unexpected(guess.error());
    backend = *guess;
  } else if (steps != nullptr) {
    steps->push_back("chosen by --backend " + backend);
  }

  // Detection can name a candidate that has no record, such as port on macOS. That ends in the
  // same "not supported" message as a misspelled --backend.
  std::optional<Vendor> vendor = LookupVendor(backend);
  if (!vendor) {
    return std::unexpected("Backend " + backend + " not supported, allowed backends: " +
                           Join(VendorNames(), ", ") + " or auto");
  }
  return *std::move(vendor);
}

// The results are dereferenced right after the checks, which relies on Fatal not returning. The
// backend is resolved first, so its error is the one shown when both flags would fail.
Vendor GetVendor(const cli::Command& command, const cli::Args& words) {
  auto vendor = ResolveBackend(command);
  if (!vendor) Fatal(vendor.error());

  auto yes_flag = FlagOfType(command, "yes", cli::FlagType::kBool, "bool");
  if (!yes_flag) Fatal("Error getting confirm flag: " + yes_flag.error());

  return WorkingCopy(*std::move(vendor), (*yes_flag)->GetBool(), words);
}

void WhichPackageManager(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "which";
  c->short_help = "Show the package manager the commands would use, and why";
  c->long_help =
      "Print the package manager that the packages commands would use, then how it was chosen: "
      "by --backend, or by detection, with the os-release fields it read and where it found the "
      "package manager on PATH. Nothing is run. When detection cannot decide, the steps are "
      "printed and the run ends with the message a command would end with. The setting "
      "packages.defaultPackageManager is not read by the packages commands; a value stored there "
      "is named as not used.\n\n"
      "With --json, print one JSON object: {\"manager\": NAME, \"steps\": [TEXT, ...]}, the "
      "steps being the lines above in their order; when detection cannot decide, manager is null "
      "and the message goes to standard error, with status 1.";
  c->example =
      "  qov packages which\n"
      "  qov packages -b flatpak which\n"
      "  qov packages which --json | jq -r .manager";
  c->args = cli::ExactArgs(0);
  AddJsonFlag(*c);
  // The order matters: the choice is made first, the unused setting is added as the last step,
  // then the output is written. An error from ResolveBackend is held back until the end, so that
  // the steps that led to it are still printed.
  c->run = [](cli::Command& cmd, const cli::Args&) {
    std::vector<std::string> steps;
    auto vendor = ResolveBackend(cmd, &steps);
    // There may be no configuration at hand; then the line about the setting is simply left out.
    if (const config::Config* config = ConfigFromCommand(cmd)) {
      const std::string& setting = config->Settings.Packages.DefaultPackageManager;
      if (!setting.empty()) {
        steps.push_back("not used: the setting packages.defaultPackageManager (" + setting + ")");
      }
    }
    if (WantsJson(cmd)) {
      PrintJson({{"manager", vendor ? Json(vendor->Name) : Json(nullptr)}, {"steps", steps}});
    } else {
      if (vendor) platform::Out() << vendor->Name << "\n";
      for (const std::string& step : steps) platform::Out() << "  " << step << "\n";
    }
    // This comes after both output forms, so a failed choice still gives a JSON object with a null
    // manager, or the list of steps, before the program ends.
    if (!vendor) Fatal(vendor.error());
  };
}

// The returned closure keeps only a reference to the row, so the row must outlive the command. The
// record is resolved when the command runs, after the flags have been parsed.
cli::RunFunc RunCommand(const Operation& operation) {
  return [&operation](cli::Command& command, const cli::Args& words) {
    Vendor vendor = GetVendor(command, words);
    // For `upgrade -y curl`, a record with Prefix "pm", ConfirmOption "-y" and no template of its
    // own gives "pm -y upgrade curl". Words reach the line only where the template has {{
    // .Packages }}: the defaults of list-installed and upgrade-all lack it, so there they have no
    // effect.
    auto line = vendor.TemplateString(OperationTemplate(vendor, operation, !words.empty()));
    if (!line) Fatal("Error parsing template: " + line.error());
    // The line goes in as an argument, not as the format itself, so that a '%' in the
    // user's words reaches the package manager unchanged.
    RunBash("%s", {SudoIfNotRoot(*line)}, RunModeOf(command));
  };
}

}  // namespace qov::cmd::packages
