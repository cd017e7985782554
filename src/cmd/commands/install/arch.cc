#include "cmd/commands/install/arch.h"

#include "platform/process.h"

namespace qov::cmd::install {
namespace {

// Every `uname -m` word whose machine runs a published release. An empty word: that project
// publishes nothing for it (Kubernetes builds its 32-bit ARM kubectl for ARMv7, and none for
// RISC-V, LoongArch or big-endian POWER). MIPS is left out: uname does not tell the byte order
// that Go's archives differ in.
constexpr Architecture kArchitectures[] = {
    {"x86_64", "amd64", "amd64"}, {"aarch64", "arm64", "arm64"},
    {"arm64", "arm64", "arm64"},  {"armv8l", "armv6l", "arm"},
    {"armv7l", "armv6l", "arm"},  {"armv6l", "armv6l", ""},
    {"i686", "386", "386"},       {"i586", "386", "386"},
    {"i386", "386", "386"},       {"ppc64le", "ppc64le", "ppc64le"},
    {"ppc64", "ppc64", ""},       {"s390x", "s390x", "s390x"},
    {"riscv64", "riscv64", ""},   {"loongarch64", "loong64", ""},
};

std::string Supported(std::string_view Architecture::*release) {
  std::string names;
  for (const Architecture& a : kArchitectures) {
    if (a.*release == "") continue;
    if (!names.empty()) names += ", ";
    names += a.machine;
  }
  return names;
}

}  // namespace

std::optional<Architecture> LookupArchitecture(std::string_view machine) {
  for (const Architecture& a : kArchitectures) {
    if (a.machine == machine) return a;
  }
  return std::nullopt;
}

std::expected<std::string_view, std::string> MachineRelease(
    std::string_view Architecture::*release) {
  platform::ProcessOptions options;
  options.argv = {"uname", "-m"};
  options.capture_stdout = true;
  platform::ProcessResult result = platform::RunProcess(options);
  if (!result.status.ok()) {
    return std::unexpected("Error running uname -m: " + result.status.Describe());
  }
  std::string_view machine = result.out;
  while (!machine.empty() && (machine.back() == '\n' || machine.back() == ' ')) {
    machine.remove_suffix(1);
  }
  auto arch = LookupArchitecture(machine);
  if (arch && !((*arch).*release).empty()) return (*arch).*release;
  return std::unexpected("Architecture \"" + std::string(machine) +
                         "\" not supported, supported architectures: " + Supported(release) +
                         "; nothing was downloaded");
}

}  // namespace qov::cmd::install
