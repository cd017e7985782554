/*
 * Turns a parsed kubeconfig and kubectl's text output into plain lists, running no program and
 * drawing nothing. NamespaceNames builds on the line splitting in OutputLines.
 */
#include "cmd/commands/kubectl/picker_items.h"

namespace qov::cmd::kubectl {

std::vector<PickerItem> ContextItems(const types::KubeConfig& config) {
  std::vector<PickerItem> items;
  items.reserve(config.Contexts.size());
  for (const types::KubeConfigContext& context : config.Contexts) {
    const auto& ns = context.Context.Namespace;
    // ClustersMap gives an index into Clusters, which is used unchecked, so the two must stay in
    // step.
    auto found = config.ClustersMap.find(context.Context.Cluster);
    const types::KubeConfigCluster* cluster =
        found == config.ClustersMap.end() ? nullptr : &config.Clusters[found->second];
    // A cluster with an empty name is treated like one not found.
    if (cluster != nullptr && !cluster->Name.empty()) {
      items.push_back({context.Name, cluster->Cluster.Server + " (ns: " + ns + ")"});
    } else {
      items.push_back({context.Name, ns});
    }
  }
  return items;
}

std::vector<std::string> OutputLines(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    size_t end = output.find('\n');
    // Without a last line feed, end is npos and substr takes the whole rest. "a\n\nb" gives "a"
    // and "b".
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

std::vector<std::string> NamespaceNames(std::string_view output) {
  constexpr std::string_view kPrefix = "namespace/";
  std::vector<std::string> names;
  for (std::string& line : OutputLines(output)) {
    // "namespace/dev" becomes "dev", a line without the prefix is kept whole, and a bare
    // "namespace/" is dropped.
    if (line.starts_with(kPrefix)) line.erase(0, kPrefix.size());
    if (!line.empty()) names.push_back(std::move(line));
  }
  return names;
}

}  // namespace qov::cmd::kubectl
