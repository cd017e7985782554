// What the two pickers list, apart from the terminal: one item per context or namespace.
#ifndef QOV_CMD_COMMANDS_KUBECTL_PICKER_ITEMS_H_
#define QOV_CMD_COMMANDS_KUBECTL_PICKER_ITEMS_H_

#include <string>
#include <string_view>
#include <vector>

#include "internal/types/kubeconfig.h"

namespace qov::cmd::kubectl {

struct PickerItem {
  std::string main_text;  // the context or namespace name
  std::string secondary_text;

  bool operator==(const PickerItem&) const = default;
};

// One item per context in file order: the name over "<server> (ns: <namespace>)" when the
// context's cluster is known, otherwise over the namespace alone.
std::vector<PickerItem> ContextItems(const types::KubeConfig& config);

// The lines of a program's output that are not empty, without their line feeds.
std::vector<std::string> OutputLines(std::string_view output);

// The names in `kubectl get namespaces -o name` output, without their "namespace/" prefix.
std::vector<std::string> NamespaceNames(std::string_view output);

}  // namespace qov::cmd::kubectl

#endif  // QOV_CMD_COMMANDS_KUBECTL_PICKER_ITEMS_H_
