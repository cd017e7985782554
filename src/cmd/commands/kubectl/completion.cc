#include "cmd/commands/kubectl/completion.h"

#include "cmd/commands/kubectl/picker_items.h"
#include "cmd/commands/kubectl/switch.h"
#include "internal/types/kubeconfig.h"
#include "platform/process.h"

namespace qov::cmd::kubectl {
namespace {

// Completion runs while the user waits at the prompt: an unreachable cluster must not hold it.
constexpr char kRequestTimeout[] = "--request-timeout=2s";

}  // namespace

std::vector<std::string> CompleteContexts(cli::Command&, const cli::Args& args, std::string_view) {
  std::vector<std::string> names;
  if (!args.empty()) return names;
  if (auto previous = PreviousContext()) names.push_back(std::string(kPrevious) + "\t" + *previous);
  auto config = types::TryGetKubeConfig();
  if (!config) return names;
  names.reserve(names.size() + config->Contexts.size());
  for (const auto& context : config->Contexts) {
    if (cli::OfferableName(context.Name)) names.push_back(context.Name);
  }
  return names;
}

std::vector<std::string> CompleteNamespaces(cli::Command&, const cli::Args& args,
                                            std::string_view) {
  if (!args.empty()) return {};
  std::vector<std::string> names;
  if (auto previous = PreviousNamespace(CurrentState())) {
    names.push_back(std::string(kPrevious) + "\t" + *previous);
  }
  platform::ProcessOptions options;
  options.argv = {"kubectl", "get", "namespaces", "-o", "name", kRequestTimeout};
  options.capture_stdout = true;
  options.discard_stderr = true;
  auto result = platform::RunProcess(options);
  if (!result.status.ok()) return names;
  for (std::string& name : NamespaceNames(result.out)) names.push_back(std::move(name));
  return names;
}

}  // namespace qov::cmd::kubectl
