/*
 * Adds installer subcommands to a group and composes the bash line each one runs. Most installers
 * fix their line while the command is being registered, so an overriding download origin is read
 * at that moment. The kubectl installer builds its line inside its handler instead, since it first
 * has to ask for the machine's architecture. Steps are chained with &&, so a failed download or
 * checksum stops the line before the install step.
 */
#include "cmd/commands/install/install.h"

#include <string>

#include "cmd/commands/install/arch.h"
#include "cmd/commands/install/download.h"
#include "cmd/utils/command_group.h"
#include "cmd/utils/process.h"
#include "cmd/utils/report.h"

namespace qov::cmd::install {
namespace {

// These are default origins without a trailing slash: DownloadAddress appends a path that starts
// with one, or puts the same path on the overriding origin.
constexpr char kAzureCliSite[] = "https://aka.ms";
constexpr char kGitHubRawSite[] = "https://raw.githubusercontent.com";
constexpr char kKubernetesSite[] = "https://dl.k8s.io";
constexpr char kNodeSourceSite[] = "https://deb.nodesource.com";

// Fills in the parts the alias-style installers share and returns the new command, so that the
// caller can still set its example, argument check or flag handling.
cli::Command* AddAliasInstaller(cli::Command& group, std::string use,
                                std::vector<std::string> aliases, std::string short_help,
                                std::string line) {
  cli::Command* c = group.AddCommand();
  c->use = std::move(use);
  c->aliases = std::move(aliases);
  c->short_help = std::move(short_help);
  c->run = AliasCommand(std::move(line));
  return c;
}

// An installer that hands the words after it to `receiver`, the flags qov does not know
// included.
cli::Command* AddPassingInstaller(cli::Command& group, const std::string& use,
                                  const std::string& short_help, std::string_view receiver,
                                  std::string example, std::string line) {
  cli::Command* c = AddAliasInstaller(group, use, {}, short_help, std::move(line));
  c->pass_unknown_flags_on = true;
  c->long_help = LongHelp(*c, "[WORDS...]",
                          "The words after it go to " + std::string(receiver) +
                              " as typed, one shell word each, with every flag qov does not "
                              "know: qov's own flags (-n, -v, -h) keep their meaning wherever "
                              "they stand, and every word after -- goes on as typed.");
  c->example = "  " + std::move(example);
  return c;
}

// "$version" stays literal in the C++ string and is expanded by bash, which is why both URLs are
// wrapped in double quotes. For "arm64" the path ends in
// /release/$version/bin/linux/arm64/kubectl.
std::string KubectlLine(std::string_view arch) {
  std::string release_site = DownloadAddress(kKubernetesSite, "/release");
  std::string release = release_site + "/$version/bin/linux/" + std::string(arch) + "/kubectl";
  // The assignment takes curl's exit status, so a failed version lookup ends the chain before a
  // URL with an empty version is requested. The completion step needs its own `bash -c` under
  // sudo: otherwise the calling shell, without root rights, would open the file in /etc.
  return DownloadPrelude() + "version=$(curl -fsSL " + release_site + "/stable.txt) && " +
         Download("\"" + release + "\"", "kubectl") + " && " +
         Download("\"" + release + ".sha256\"", "kubectl.sha256", Progress::kNever) + " && " +
         CheckSha256("kubectl") + " && " +
         SudoIfNotRoot("install -o root -g root -m 0755 \"$d/kubectl\" /usr/local/bin/kubectl") +
         " && " +
         SudoIfNotRoot("bash -c 'kubectl completion bash > /etc/bash_completion.d/kubectl'");
}

}  // namespace

// The group comes back without subcommands; the Install functions add them. RunModeOf reads the
// flags set up here when a handler runs.
std::unique_ptr<cli::Command> NewInstallGroup() {
  auto group = std::make_unique<cli::Command>();
  group->use = "install";
  group->aliases = {"i"};
  group->short_help = "Install software and other things";
  AddRunModeFlags(*group);
  return group;
}

void InstallAzureCli(cli::Command& group) {
  // The line ends in the sudo wrapper's "fi": a word appended there would break it.
  cli::Command* c = AddAliasInstaller(
      group, "azure-cli", {"azurecli"}, "Install Azure CLI (Debian)",
      DownloadPrelude() +
          Download(DownloadAddress(kAzureCliSite, "/InstallAzureCLIDeb"), "install_azure_cli.sh") +
          " && " + SudoIfNotRoot("bash \"$d/install_azure_cli.sh\""));
  // Refuses words up front, so none can reach the end of the line.
  c->args = cli::ExactArgs(0);
  c->example = "  qov install azure-cli --dry-run\n  qov install azure-cli";
}

// The script call must stay last in the line: with the example's words it becomes `bash
// "$d/get_helm.sh" --version v3.15.0`.
void InstallHelm(cli::Command& group) {
  // Words given to the command become arguments of Helm's script.
  AddPassingInstaller(
      group, "helm", "Install Helm", "Helm's install script", "qov install helm --version v3.15.0",
      DownloadPrelude() +
          Download(DownloadAddress(kGitHubRawSite, "/helm/helm/main/scripts/get-helm-3"),
                   "get_helm.sh") +
          " && bash \"$d/get_helm.sh\"");
}

void InstallKubectl(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "kubectl";
  c->short_help = "Install Kubectl";
  c->example = "  qov install kubectl";
  c->args = cli::ExactArgs(0);
  c->run = [](cli::Command& command, const cli::Args&) {
    // Machines with an empty kubernetes word, such as riscv64, end here with the list of supported
    // ones; armv7l goes on as "arm".
    auto arch = MachineRelease(&Architecture::kubernetes);
    if (!arch) Fatal(arch.error());
    // The line is passed as a value for "%s", not as the template, so a percent sign in it is not
    // read as a placeholder.
    RunBash("%s", {KubectlLine(*arch)}, RunModeOf(command));
  };
}

// Words reach only the second command: `--user` ends up after `python3 -m bash_kernel.install`,
// not after pip3, and that step runs only if pip3 succeeded.
void InstallJupyterBashKernel(cli::Command& group) {
  AddPassingInstaller(group, "jupyter-bash-kernel", "Install Jupyter Bash Kernel",
                      "bash_kernel's install step", "qov install jupyter-bash-kernel --user",
                      "pip3 install --upgrade bash_kernel && python3 -m bash_kernel.install");
}

// With the word yarn the line ends in `install_packages yarn`, and "$@" turns that into `apt-get
// install -y nodejs npm yarn`.
void InstallNodejs(cli::Command& group) {
  // The line ends in a call of a function, so the words given to the command, appended to the
  // line, become further packages for apt-get. It calls sudo itself, as NodeSource documents,
  // keeping the caller's environment (proxies) for the setup script.
  AddPassingInstaller(
      group, "nodejs", "Install NodeJS", "apt-get, as further packages", "qov install nodejs yarn",
      "install_packages() { sudo apt-get install -y nodejs npm \"$@\"; }; " + DownloadPrelude() +
          Download(DownloadAddress(kNodeSourceSite, "/setup_21.x"), "setup_21.x") +
          " && sudo -E bash \"$d/setup_21.x\" && install_packages");
}

}  // namespace qov::cmd::install
