#include "cmd/commands/install/install.h"

#include <string>

#include "cmd/commands/install/download.h"
#include "cmd/utils/process.h"

namespace qov::cmd::install {
namespace {

constexpr char kAzureCliScript[] = "https://aka.ms/InstallAzureCLIDeb";
constexpr char kHelmScript[] =
    "https://raw.githubusercontent.com/helm/helm/main/scripts/get-helm-3";
constexpr char kKubernetesRelease[] = "https://dl.k8s.io/release";
constexpr char kNodeSetupScript[] = "https://deb.nodesource.com/setup_21.x";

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

}  // namespace

void InstallAzureCli(cli::Command& group) {
  AddAliasInstaller(group, "azure-cli", {"azurecli"}, "Install Azure CLI (Debian)",
                    DownloadPrelude() + Download(kAzureCliScript, "install_azure_cli.sh") + " && " +
                        SudoIfNotRoot("bash \"$d/install_azure_cli.sh\""));
}

void InstallHelm(cli::Command& group) {
  // Words given to the command become arguments of Helm's script.
  AddAliasInstaller(
      group, "helm", {}, "Install Helm",
      DownloadPrelude() + Download(kHelmScript, "get_helm.sh") + " && bash \"$d/get_helm.sh\"");
}

void InstallKubectl(cli::Command& group) {
  std::string release = std::string(kKubernetesRelease) + "/$version/bin/linux/amd64/kubectl";
  AddAliasInstaller(
      group, "kubectl", {}, "Install Kubectl",
      DownloadPrelude() + "version=$(curl -fsSL " + kKubernetesRelease + "/stable.txt) && " +
          Download("\"" + release + "\"", "kubectl") + " && " +
          Download("\"" + release + ".sha256\"", "kubectl.sha256") + " && " +
          CheckSha256("kubectl") + " && " +
          SudoIfNotRoot("install -o root -g root -m 0755 \"$d/kubectl\" /usr/local/bin/kubectl") +
          " && " +
          SudoIfNotRoot("bash -c 'kubectl completion bash > /etc/bash_completion.d/kubectl'"));
}

void InstallJupyterBashKernel(cli::Command& group) {
  AddAliasInstaller(group, "jupyter-bash-kernel", {}, "Install Jupyter Bash Kernel",
                    "pip3 install --upgrade bash_kernel && python3 -m bash_kernel.install");
}

void InstallNodejs(cli::Command& group) {
  // The line ends in a call of a function, so the words given to the command, appended to the
  // line, become further packages for apt-get. It calls sudo itself, as NodeSource documents,
  // keeping the caller's environment (proxies) for the setup script.
  AddAliasInstaller(group, "nodejs", {}, "Install NodeJS",
                    "install_packages() { sudo apt-get install -y nodejs npm \"$@\"; }; " +
                        DownloadPrelude() + Download(kNodeSetupScript, "setup_21.x") +
                        " && sudo -E bash \"$d/setup_21.x\" && install_packages");
}

}  // namespace qov::cmd::install
