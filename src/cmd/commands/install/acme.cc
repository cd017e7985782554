#include <cstdio>
#include <string>
#include <vector>

#include "cmd/commands/install/ignored_words.h"
#include "cmd/commands/install/install.h"
#include "cmd/utils/process.h"
#include "platform/shell.h"

namespace qov::cmd::install {
namespace {

constexpr char kAcmeRepository[] = "https://github.com/acmesh-official/acme.sh.git";
constexpr char kZeroSslDirectory[] = "https://acme.zerossl.com/v2/DV90";

// Runs the template, filled with the flag values each quoted as one word, as one line with root
// rights: the whole line goes to `bash -c` inside the sudo wrapper, since `sudo cd` cannot work.
// The line is handed over as an argument, so a "%" in a flag value reaches bash unchanged.
void RunAsRootOrEnd(std::string_view tmpl, const std::vector<std::string>& values, RunMode mode) {
  RunBash("%s",
          {SudoIfNotRoot("bash -c " +
                         platform::ShellQuote(FormatCommandLineOrEnd(tmpl, QuoteWords(values))))},
          mode);
}

}  // namespace

void InstallAcmeShell(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "acmesh";
  c->aliases = {"acme.sh"};
  c->short_help = "Install Acme Shell (acme.sh)";
  c->example = "  qov install acmesh --email me@example.org";
  c->Flags().String("email", "e", "", "Email address to use for ACME account");
  c->Flags().String("acme-server", "s", kZeroSslDirectory,
                    "ACME server to use, default is zerossl");
  c->Flags().String("installDirectory", "i", "/var/lib/acme.sh",
                    "The install directory for acme.sh");
  c->Flags().String("configDirectory", "c", "/etc/ssl/acme.sh",
                    "The configuration home directory for acme.sh");
  c->Flags().String("user", "u", "root", "The user to run acme.sh as");
  c->Flags().Bool("skip-alias", "a", false, "Skip adding acme.sh to path");
  c->run = [](cli::Command& cmd, const cli::Args& words) {
    // Its steps take only the flags' values.
    WarnOfIgnoredWords(cmd, words);
    RunMode mode = RunModeOf(cmd);
    auto value = [&cmd](std::string_view name) { return cmd.LookupFlag(name)->value(); };
    std::string install_dir = value("installDirectory");
    std::string config_dir = value("configDirectory");
    std::string user = value("user");

    RunAsRootOrEnd("mkdir -p %s %s && chown -R %s:%s %s %s",
                   {install_dir, config_dir, user, user, install_dir, config_dir}, mode);
    RunAsRootOrEnd(std::string("git clone ") + kAcmeRepository +
                       " %s && cd %s && ./acme.sh --install --home %s --config-home %s --user %s",
                   {install_dir, install_dir, install_dir, config_dir, user}, mode);
    // Whether the flags were given counts, not their values.
    if (!cmd.FlagChanged("skip-alias")) {
      RunAsRootOrEnd("ln -s %s/acme.sh /usr/local/bin/acme.sh", {install_dir}, mode);
    }
    // The address comes last, so that an empty one still registers with an empty address.
    if (cmd.FlagChanged("email")) {
      RunAsRootOrEnd("acme.sh --register-account --server %s -m %s",
                     {value("acme-server"), value("email")}, mode);
    }
    if (!mode.dry_run) std::fputs("Acme.sh installed successfully\n", stdout);
  };
}

}  // namespace qov::cmd::install
