#include "cmd/utils/process.h"

#include <iostream>

#include "platform/log.h"
#include "platform/process.h"

namespace qov::cmd {

std::string FormatCommandLine(std::string_view tmpl, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%' || i + 1 == tmpl.size()) {
      out += tmpl[i];
      continue;
    }
    char verb = tmpl[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
    } else if (verb == 's') {
      out += next < args.size() ? args[next++] : std::string("%!s(MISSING)");
      ++i;
    } else {
      out += '%';
    }
  }
  // Arguments without a slot land at the end, one blank before each.
  for (; next < args.size(); ++next) out += " " + args[next];
  return out;
}

void ExitWithChildFailure(const platform::ProcessStatus& status) {
  std::cout << "Error running bash: " << status.Describe() << std::endl;
  platform::Exit(status.PassThroughStatus());
}

void RunBash(std::string_view tmpl, const std::vector<std::string>& args) {
  std::cout.flush();
  platform::ProcessOptions options;
  options.argv = {"bash", "-c", FormatCommandLine(tmpl, args)};
  auto result = platform::RunProcess(options);
  if (!result.status.ok()) ExitWithChildFailure(result.status);
}

BashOutput RunBashReturn(std::string_view tmpl, const std::vector<std::string>& args) {
  platform::ProcessOptions options;
  options.argv = {"bash", "-c", FormatCommandLine(tmpl, args)};
  options.capture_stdout = true;
  options.capture_stderr = true;
  auto result = platform::RunProcess(options);
  BashOutput output{std::move(result.out), std::move(result.err), {}};
  if (!result.status.ok()) output.status = std::unexpected(result.status.Describe());
  return output;
}

std::string SudoIfNotRoot(std::string_view command) {
  std::string c(command);
  return "if [[ $EUID -ne 0 ]]; then sudo " + c + "; else " + c + "; fi";
}

cli::RunFunc AliasCommand(std::string tmpl) {
  return [tmpl = std::move(tmpl)](cli::Command&, const cli::Args& args) { RunBash(tmpl, args); };
}

cli::RunFunc AliasCommandArgpos(std::vector<int> positions, std::string tmpl) {
  return [positions = std::move(positions), tmpl = std::move(tmpl)](cli::Command&,
                                                                    const cli::Args& args) {
    std::vector<std::string> picked;
    picked.reserve(positions.size());
    for (int p : positions) picked.push_back(args.at(static_cast<size_t>(p)));
    RunBash(tmpl, picked);
  };
}

}  // namespace qov::cmd
