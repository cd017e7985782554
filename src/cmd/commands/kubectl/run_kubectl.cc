/*
 * Starts kubectl from an argument vector, so each word arrives as one argument with no quoting
 * needed, and listing the contexts is one such call.
 */
#include "cmd/commands/kubectl/run_kubectl.h"

namespace qov::cmd::kubectl {

platform::ProcessResult RunKubectl(const std::vector<std::string>& words) {
  platform::ProcessOptions options;
  options.argv = {"kubectl"};
  options.argv.insert(options.argv.end(), words.begin(), words.end());
  options.capture_stdout = true;
  options.capture_stderr = true;
  return platform::RunProcess(options);
}

platform::ProcessResult ListContexts() {
  // The raw string hands \n to kubectl as two characters, and its jsonpath turns them into the
  // line break.
  return RunKubectl({"config", "view", "-o", R"(jsonpath={range .contexts[*]}{.name}{"\n"}{end})"});
}

}  // namespace qov::cmd::kubectl
