#include "cmd/commands/install/arch.h"

#include "platform/process.h"

namespace qov::cmd::install {
namespace {

constexpr Architecture kArchitectures[] = {
    {"x86_64", "amd64", "amd64"},      {"aarch64", "arm64", "arm64"}, {"armv7l", "armv6l", "arm"},
    {"ppc64le", "ppc64le", "ppc64le"}, {"s390x", "s390x", "s390x"},   {"i686", "386", "386"},
};

std::string Supported() {
  std::string names;
  for (const Architecture& a : kArchitectures) {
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

std::expected<Architecture, std::string> MachineArchitecture() {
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
  if (auto arch = LookupArchitecture(machine)) return *arch;
  return std::unexpected("Architecture \"" + std::string(machine) +
                         "\" not supported, supported architectures: " + Supported() +
                         "; nothing was downloaded");
}

}  // namespace qov::cmd::install
