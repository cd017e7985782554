// The context picker's start: read the kubeconfig named by KUBECONFIG and build the list's items,
// once. Timed from outside (run.sh), side by side with `kubectl config get-contexts`.
#include <cstdio>

#include "cmd/commands/kubectl/picker_items.h"
#include "internal/types/kubeconfig.h"

int main() {
  auto config = qov::types::TryGetKubeConfig();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().message.c_str());
    return 1;
  }
  auto items = qov::cmd::kubectl::ContextItems(*config);
  size_t text = 0;
  for (const auto& item : items) text += item.main_text.size() + item.secondary_text.size();
  std::printf("%zu contexts, %zu clusters, %zu users, %zu items (%zu bytes of text)\n",
              config->Contexts.size(), config->ClustersMap.size(), config->UsersMap.size(),
              items.size(), text);
  return 0;
}
