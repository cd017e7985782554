/*
 * Assembles the qov command tree and runs one command line against it. Groups pairs each group
 * command with the functions that build its subcommands, and RegisterGroups hands the pairs to the
 * root. Execute first settles the configuration and places a pointer to it in the root's context,
 * then registers the groups and runs the words given. That order matters because some builders
 * read their flag defaults from the configuration while they build.
 */
#include "cmd/root.h"

#include <memory>
#include <string>
#include <utility>

#include "cmd/commands/alias/alias.h"
#include "cmd/commands/config/config.h"
#include "cmd/commands/crypto/crypto.h"
#include "cmd/commands/install/install.h"
#include "cmd/commands/kubectl/kubectl.h"
#include "cmd/commands/packages/packages.h"
#include "cmd/commands/secenv/secenv.h"
#include "cmd/commands/test/test.h"
#include "cmd/commands/txt/txt.h"
#include "cmd/commands/uploads/uploads.h"
#include "cmd/man_page.h"
#include "cmd/utils/config_context.h"
#include "cmd/utils/report.h"
#include "cmd/version.h"
#include "config/config.h"
#include "config/settings.h"
#include "platform/banner.h"
#include "platform/log.h"

namespace qov::cmd {
namespace {

// The configuration store, apart from the config command group of the same name.
namespace store = qov::config;

// The values of settings that only a command group knows, for `config set` to check.
std::optional<std::vector<std::string>> KnownSettingValues(std::string_view field) {
  // nullopt means that no list of values is known for the field, which differs from an empty list.
  if (field == "DefaultPackageManager") return packages::BackendValues();
  return std::nullopt;
}

}  // namespace

// Every call creates new command objects, owned by the returned entries until Register moves them
// into a root. A new subcommand is added by naming its builder in the braces of its group.
std::vector<CommandGroup> Groups() {
  std::vector<CommandGroup> groups;
  groups.push_back(
      {kubectl::NewKubectlGroup(),
       {kubectl::KubectlListContexts, kubectl::KubectlSetContext, kubectl::KubectlSetNamespace,
        kubectl::KubectlRemoveFinalizers, kubectl::KubectlGetDecodedSecret,
        kubectl::KubectlChooseContext, kubectl::KubectlChooseNamespace, kubectl::KubectlShell}});
  groups.push_back(
      {install::NewInstallGroup(),
       {install::InstallAzureCli, install::InstallGo, install::InstallHelm, install::InstallKubectl,
        install::InstallJupyterBashKernel, install::InstallNodejs, install::InstallAcmeShell}});
  groups.push_back(
      {uploads::NewUploadsGroup(), {uploads::UploadPastebin, uploads::UploadTransfersh}});
  groups.push_back(
      {packages::NewPackagesGroup(), {packages::AddAllCommands, packages::WhichPackageManager}});
  groups.push_back(
      {config::NewConfigGroup(), {config::SetConfig, config::GetConfig, config::UnsetConfig}});
  groups.push_back(
      {alias::NewAliasGroup(), {alias::ListAliases, alias::SetAlias, alias::RemoveAlias}});
  groups.push_back({crypto::NewCryptoGroup(), {crypto::PfxToPem}});
  groups.push_back({txt::NewTxtGroup(), {txt::ReplaceText}});
  groups.push_back(
      {secenv::NewSecenvGroup(),
       {secenv::Init, secenv::ListEnv, secenv::SetVar, secenv::UnsetVar, secenv::GetVar,
        secenv::ImportEnv, secenv::Files, secenv::ShowEnv, secenv::ExecEnv, secenv::DeleteEnv}});
  groups.push_back({test::NewTestGroup(), {test::TestTree}});
  return groups;
}

void DescribeRoot(cli::Command& root) {
  root.use = "qov";
  root.aliases = {"zav", "zv", "zw"};
  root.short_help = "A command-line utility with various functionality";
  // The function itself is stored, not the text it returns.
  root.long_help_source = platform::Banner;
  root.version = Version();
}

void RegisterGroups(cli::Command& root) {
  // Register empties the entry it is called on, so the list is used once and then dropped.
  for (CommandGroup& group : Groups()) group.Register(root);
  AddManPageCommand(root);
}

int Execute(int argc, char** argv) {
  cli::Command root;
  // This local root outlives the run below, which the man page command's reference to it depends
  // on.
  DescribeRoot(root);

  // Without a home directory the configuration files have no place: nothing runs.
  ConfigLocationsOrEnd(false);
  // One configuration for the whole run. When the files cannot be read the run goes on with
  // empty settings that refuse to be saved.
  static store::Config configuration;
  if (auto loaded = store::LoadConfig()) {
    configuration = std::move(*loaded);
  } else {
    // A failed load is a warning, not the end, so commands that do not need the settings still
    // work. load_error keeps the failure on record, and ConfigToShowOrEnd checks it before showing
    // anything.
    Warn("Failed to load config: " + loaded.error());
    configuration.load_error = loaded.error();
  }
  // The context carries a pointer, so all commands share this one configuration and see each
  // other's changes. The cast stores the function under the type that KnownValuesFromCommand asks
  // for.
  root.SetContext(
      cli::Context::Background()
          ->WithValue(kConfigKey, &configuration)
          ->WithValue(kKnownValuesKey, static_cast<store::KnownValuesFunc>(KnownSettingValues)));

  RegisterGroups(root);

  // The program name is left out: for "qov uploads transfersh a.txt" the words are uploads,
  // transfersh and a.txt.
  cli::Args words(argv + 1, argv + argc);
  // Any result other than 0 becomes the same failure status.
  return root.Execute(words) == 0 ? platform::kExitSuccess : platform::kExitFailure;
}

}  // namespace qov::cmd
