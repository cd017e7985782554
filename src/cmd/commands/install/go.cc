#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/commands/install/arch.h"
#include "cmd/commands/install/download.h"
#include "cmd/commands/install/ignored_words.h"
#include "cmd/commands/install/install.h"
#include "cmd/utils/process.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "config/config.h"
#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace qov::cmd::install {
namespace {

constexpr char kGoVersion[] = "1.23.0";
constexpr char kGoBin[] = "/usr/local/go/bin";
constexpr char kGoPathLine[] = "export PATH=$PATH:/usr/local/go/bin\n";

// The operating-system word of the platform this program is built for, as the Go download site
// names it.
#if defined(__linux__)
constexpr char kGoOs[] = "linux";
#elif defined(__APPLE__)
constexpr char kGoOs[] = "darwin";
#elif defined(__FreeBSD__)
constexpr char kGoOs[] = "freebsd";
#else
#error "no Go download for this operating system"
#endif

std::string GoArchiveUrl(std::string_view arch) {
  return DownloadAddress("https://go.dev", std::string("/dl/go") + kGoVersion + "." + kGoOs + "-" +
                                               std::string(arch) + ".tar.gz");
}

// Puts the Go commands on the user's search path through ~/.bashrc, once. A dry run says, as a
// comment, what it would do and leaves the file alone.
void AddGoToBashrcOrEnd(bool dry_run) {
  const char* path = std::getenv("PATH");
  if (path != nullptr && std::string_view(path).find(kGoBin) != std::string_view::npos) {
    if (dry_run) std::printf("# would leave .bashrc alone: PATH already holds %s\n", kGoBin);
    return;
  }

  auto expanded = config::ExpandPath("~/.bashrc");
  if (!expanded) Fatal(expanded.error());
  const std::string& bashrc = *expanded;
  auto text = platform::ReadFile(bashrc);
  if (!text && dry_run) {
    // A zsh or fish user often has none: the dry run tells what a real run would meet.
    std::printf("# would stop before adding Go to PATH: Error reading .bashrc: %s\n",
                text.error().c_str());
    return;
  }
  if (!text) FailOnStdout("Error reading .bashrc: " + text.error() + "\n");
  if (text->find(kGoBin) != std::string::npos) {
    if (dry_run) std::printf("# would leave %s alone: it mentions %s\n", bashrc.c_str(), kGoBin);
    return;
  }
  if (dry_run) {
    std::printf("# would append to %s: %s", bashrc.c_str(), kGoPathLine);
    return;
  }

  // Appended in place, not replaced: the file keeps its inode (and so its hard links), owner and
  // mode, a link is written through to its target as `>>` does, and the directory need not be
  // writable.
  platform::UniqueFd fd(open(bashrc.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!fd.valid()) {
    FailOnStdout("Error opening .bashrc: " + platform::PathError("open", bashrc, errno) + "\n");
  }
  std::string addition = kGoPathLine;
  if (!text->empty() && text->back() != '\n') addition.insert(0, "\n");
  if (auto written = platform::WriteAll(fd.get(), addition, bashrc); !written) {
    // A broken line would run at every shell start: put the file back as it was read.
    bool restored = ftruncate(fd.get(), static_cast<off_t>(text->size())) == 0;
    FailOnStdout("Error writing .bashrc: " + written.error() +
                 (restored ? "" : " (left partly written)") + "\n");
  }
}

}  // namespace

void InstallGo(cli::Command& group) {
  cli::Command* c = group.AddCommand();
  c->use = "go";
  c->aliases = {"golang"};
  c->short_help = "Install Go";
  c->example = "  qov install go --dry-run\n  qov install go";
  c->run = [](cli::Command& command, const cli::Args& words) {
    // Nothing in these steps could take further words.
    WarnOfIgnoredWords(command, words);
    auto arch = MachineRelease(&Architecture::go);
    if (!arch) Fatal(arch.error());
    std::string archive = GoArchiveUrl(*arch);
    RunMode mode = RunModeOf(command);
    RunBash(DownloadPrelude() + Download("%s", "go.tar.gz") + " && " +
                Download("%s.sha256", "go.tar.gz.sha256", Progress::kNever) + " && " +
                CheckSha256("go.tar.gz") + " && %s && %s",
            {archive, archive, SudoIfNotRoot("rm -rf /usr/local/go"),
             SudoIfNotRoot("tar -C /usr/local -xzf \"$d/go.tar.gz\"")},
            mode);
    AddGoToBashrcOrEnd(mode.dry_run);
  };
}

}  // namespace qov::cmd::install
