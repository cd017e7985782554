#include "cmd/root.h"

#include <memory>
#include <string>
#include <utility>

#include "cmd/commands/alias/alias.h"
#include "cmd/commands/crypto/crypto.h"
#include "cmd/commands/install/install.h"
#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/commands/packages/packages.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/commands/test/test.h"
#include "cmd/commands/txt/txt.h"
#include "cmd/commands/uploads/uploads.h"
#include "cmd/man_page.h"
#include "cmd/utils/report.h"
#include "cmd/version.h"
#include "config/commands.h"
#include "config/config.h"
#include "config/settings.h"
#include "platform/banner.h"
#include "platform/log.h"

namespace qov::cmd {
namespace {

std::unique_ptr<cli::Command> StaticGroup(std::string use, std::vector<std::string> aliases,
                                          std::string short_help, std::string long_help = "") {
  auto group = std::make_unique<cli::Command>();
  group->use = std::move(use);
  group->aliases = std::move(aliases);
  group->short_help = std::move(short_help);
  group->long_help = std::move(long_help);
  return group;
}

// The values of settings that only a command group knows, for `config set` to check.
std::optional<std::vector<std::string>> KnownSettingValues(std::string_view field) {
  if (field == "DefaultPackageManager") return packages::BackendValues();
  return std::nullopt;
}

}  // namespace

std::vector<CommandGroup> Groups() {
  std::vector<CommandGroup> groups;
  groups.push_back(
      {StaticGroup("kubectl [command] [flags]", {"k"}, "kubectl", "kubectl"),
       {kubectl::KubectlListContexts, kubectl::KubectlSetContext, kubectl::KubectlSetNamespace,
        kubectl::KubectlRemoveFinalizers, kubectl::KubectlGetDecodedSecret,
        kubectl::KubectlChooseContext, kubectl::KubectlChooseNamespace}});
  groups.push_back(
      {install::NewInstallGroup(),
       {install::InstallAzureCli, install::InstallGo, install::InstallHelm, install::InstallKubectl,
        install::InstallJupyterBashKernel, install::InstallNodejs, install::InstallAcmeShell}});
  groups.push_back(
      {StaticGroup("uploads", {"upload", "u"}, "Upload files and/or data to various services"),
       {uploads::UploadPastebin, uploads::UploadTransfersh}});
  groups.push_back(
      {packages::GetCommandGroup(), {packages::AddAllCommands, packages::WhichPackageManager}});
  groups.push_back(
      {StaticGroup("config", {"cfg"}, "Manage configuration, aliases and settings for qov"),
       {config::SetConfig, config::GetConfig, config::UnsetConfig}});
  groups.push_back({StaticGroup("alias", {}, "Manage shell aliases",
                                "Manage shell aliases through in the .qov/.aliasrc file"),
                    {alias::ListAliases, alias::SetAlias, alias::RemoveAlias}});
  groups.push_back({StaticGroup("crypto", {"ssl", "crypt", "tls"}, "Crypto related commands"),
                    {crypto::PfxToPem}});
  groups.push_back({StaticGroup("txt", {}, "Text related commands"), {txt::ReplaceText}});
  groups.push_back(
      {secenv::NewSecenvGroup(),
       {secenv::Init, secenv::ListEnv, secenv::SetVar, secenv::UnsetVar, secenv::GetVar,
        secenv::ImportEnv, secenv::Files, secenv::ShowEnv, secenv::ExecEnv, secenv::DeleteEnv}});
  groups.push_back({test::NewTestGroup(), {test::TestTree}});
  return groups;
}

int Execute(int argc, char** argv) {
  cli::Command root;
  root.use = "qov";
  root.aliases = {"zav", "zv", "zw"};
  root.short_help = "A command-line utility with various functionality";
  root.long_help_source = platform::Banner;
  root.version = Version();

  // Without a home directory the configuration files have no place: nothing runs.
  for (const auto& location : {config::GetSettingsLocation(), config::GetAliasConfigLocation()}) {
    if (!location) Fatal(location.error());
  }
  // One configuration for the whole run. When the files cannot be read the run goes on with
  // empty settings that refuse to be saved.
  static config::Config configuration;
  if (auto loaded = config::LoadConfig()) {
    configuration = std::move(*loaded);
  } else {
    Warn("Failed to load config: " + loaded.error());
    configuration.load_error = loaded.error();
  }
  root.SetContext(cli::Context::Background()
                      ->WithValue(config::kConfigKey, &configuration)
                      ->WithValue(config::kKnownValuesKey,
                                  static_cast<config::KnownValuesFunc>(KnownSettingValues)));

  for (CommandGroup& group : Groups()) group.Register(root);
  AddManPageCommand(root);

  cli::Args words(argv + 1, argv + argc);
  return root.Execute(words) == 0 ? platform::kExitSuccess : platform::kExitFailure;
}

}  // namespace qov::cmd
