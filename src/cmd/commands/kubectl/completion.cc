/*
 * Collects completion candidates from two sources: the parsed kubeconfig and the output of
 * kubectl. A source that fails adds no candidates and the function still returns normally. The
 * namespace functions share ListedNamespaces, which puts the request time-out on each listing.
 */
#include "cmd/commands/kubectl/completion.h"

#include "cmd/commands/kubectl/picker_items.h"
#include "cmd/commands/kubectl/run_kubectl.h"
#include "cmd/commands/kubectl/switch.h"
#include "internal/types/kubeconfig.h"

namespace qov::cmd::kubectl {
namespace {

// Completion runs while the user waits at the prompt: an unreachable cluster must not hold it.
constexpr char kRequestTimeout[] = "--request-timeout=2s";

// What kubectl prints for `words`; empty when it is missing or fails.
std::string KubectlOutput(const std::vector<std::string>& words) {
  // Output captured from a failed run is dropped, so a partial listing is not offered.
  auto result = RunKubectl(words);
  return result.status.ok() ? std::move(result.out) : std::string();
}

// The namespaces kubectl lists, after `context_words` (which choose the context, or nothing).
std::vector<std::string> ListedNamespaces(std::vector<std::string> context_words) {
  // The context words go in front: "--context=dev" gives `--context=dev get namespaces -o name
  // --request-timeout=2s`.
  context_words.insert(context_words.end(), {"get", "namespaces", "-o", "name", kRequestTimeout});
  return NamespaceNames(KubectlOutput(context_words));
}

}  // namespace

std::vector<std::string> CompleteContexts(cli::Command&, const cli::Args& args, std::string_view) {
  std::vector<std::string> names;
  // A first argument is already complete, and no later one is a context.
  if (!args.empty()) return names;
  // The tab separates the candidate "-" from its description.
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
  // The previous namespace is looked up for the current state, so that has to be read first.
  if (auto previous = PreviousNamespace(CurrentState())) {
    names.push_back(std::string(kPrevious) + "\t" + *previous);
  }
  for (std::string& name : ListedNamespaces({})) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> CompleteShellContexts(cli::Command&, const cli::Args& args,
                                               std::string_view) {
  std::vector<std::string> names;
  if (!args.empty()) return names;
  platform::ProcessResult listed = ListContexts();
  if (!listed.status.ok()) return names;
  // Names that OfferableName rejects are left out, as in CompleteContexts.
  for (std::string& name : OutputLines(listed.out)) {
    if (cli::OfferableName(name)) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> CompleteContextNamespaces(cli::Command&, const cli::Args& args,
                                                   std::string_view) {
  // Here a first argument does not end completion but selects the context. An empty one is treated
  // as absent, which avoids passing a bare "--context=".
  if (args.empty() || args[0].empty()) return ListedNamespaces({});
  return ListedNamespaces({"--context=" + args[0]});
}

}  // namespace qov::cmd::kubectl
