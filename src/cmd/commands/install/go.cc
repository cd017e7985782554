#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/commands/install/download.h"
#include "cmd/commands/install/install.h"
#include "cmd/utils/process.h"
#include "cmd/utils/prompt.h"
#include "config/config.h"
#include "platform/fs.h"
#include "platform/log.h"

namespace qov::cmd::install {
namespace {

constexpr char kGoVersion[] = "1.23.0";
constexpr char kGoBin[] = "/usr/local/go/bin";
constexpr char kGoPathLine[] = "export PATH=$PATH:/usr/local/go/bin\n";

// The operating-system and architecture words of the platform this program is built for, as
// the Go download site names them.
#if defined(__linux__)
constexpr char kGoOs[] = "linux";
#elif defined(__APPLE__)
constexpr char kGoOs[] = "darwin";
#elif defined(__FreeBSD__)
constexpr char kGoOs[] = "freebsd";
#else
#error "no Go download for this operating system"
#endif

#if defined(__x86_64__)
constexpr char kGoArch[] = "amd64";
#elif defined(__aarch64__)
constexpr char kGoArch[] = "arm64";
#elif defined(__i386__)
constexpr char kGoArch[] = "386";
#elif defined(__arm__)
constexpr char kGoArch[] = "armv6l";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr char kGoArch[] = "ppc64le";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr char kGoArch[] = "riscv64";
#elif defined(__s390x__)
constexpr char kGoArch[] = "s390x";
#elif defined(__loongarch64)
constexpr char kGoArch[] = "loong64";
#else
#error "no Go download for this architecture"
#endif

std::string GoArchiveUrl() {
  return std::string("https://go.dev/dl/go") + kGoVersion + "." + kGoOs + "-" + kGoArch + ".tar.gz";
}

// Puts the Go commands on the user's search path through ~/.bashrc, once.
void AddGoToBashrc() {
  const char* path = std::getenv("PATH");
  if (path != nullptr && std::string_view(path).find(kGoBin) != std::string_view::npos) return;

  std::string bashrc = config::ExpandPath("~/.bashrc");
  auto text = platform::ReadFile(bashrc);
  if (!text) ExitWithError("Error reading .bashrc:", text.error());
  if (text->find(kGoBin) != std::string::npos) return;

  int fd = open(bashrc.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) ExitWithError("Error opening .bashrc:", platform::PathError("open", bashrc, errno));
  std::string addition = kGoPathLine;
  if (!text->empty() && text->back() != '\n') addition.insert(0, "\n");
  std::FILE* file = fdopen(fd, "a");
  if (file == nullptr) {
    close(fd);
    ExitWithError("Error opening .bashrc:", platform::PathError("open", bashrc, errno));
  }
  // Unbuffered, so that a failed write leaves nothing pending for fclose to retry.
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (std::fwrite(addition.data(), 1, addition.size(), file) != addition.size()) {
    int err = errno;
    // A broken line would run at every shell start: put the file back as it was read.
    bool restored = ftruncate(fd, static_cast<off_t>(text->size())) == 0;
    std::fclose(file);
    ExitWithError("Error writing .bashrc:", platform::PathError("write", bashrc, err) +
                                                (restored ? "" : " (left partly written)"));
  }
  std::fclose(file);
}

}  // namespace

void InstallGo(cli::Command& group) {
  std::string archive = GoArchiveUrl();
  cli::Command* c = group.AddCommand();
  c->use = "go";
  c->aliases = {"golang"};
  c->short_help = "Install Go";
  c->run = [archive](cli::Command&, const cli::Args&) {
    RunBash(DownloadPrelude() + Download("%s", "go.tar.gz") + " && " +
                Download("%s.sha256", "go.tar.gz.sha256") + " && " + CheckSha256("go.tar.gz") +
                " && %s && %s",
            {archive, archive, SudoIfNotRoot("rm -rf /usr/local/go"),
             SudoIfNotRoot("tar -C /usr/local -xzf \"$d/go.tar.gz\"")});
    AddGoToBashrc();
  };
}

}  // namespace qov::cmd::install
