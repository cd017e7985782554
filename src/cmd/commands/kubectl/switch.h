// Switching the current context or namespace, and "-" for going back to the previous one. What
// a switch left is remembered per kubeconfig file in "kube-previous.json" beside the settings.
#ifndef QOV_CMD_COMMANDS_KUBECTL_SWITCH_H_
#define QOV_CMD_COMMANDS_KUBECTL_SWITCH_H_

#include <expected>
#include <string>

#include "internal/types/kubeconfig.h"
#include "platform/process.h"

namespace qov::cmd::kubectl {

// The word that names the previous context or namespace.
inline constexpr char kPrevious[] = "-";

// Where the kubeconfig stands: its current context and that context's namespace ("default" when
// the context names none). Both empty when nothing is known.
struct KubeState {
  std::string context;
  std::string ns;
};
KubeState StateOf(const types::KubeConfig& config);
// StateOf the kubeconfig as it is now; empty when it cannot be read.
KubeState CurrentState();

// The context switched away from last, or the namespace the current context left last; the
// error says what is missing (or why the file cannot be read).
std::expected<std::string, std::string> PreviousContext();
std::expected<std::string, std::string> PreviousNamespace(const KubeState& now);

// Switches to the context with kubectl and, when that worked, remembers `before.context` for
// going back. Returns how kubectl ended, for the caller to end the run when it failed.
platform::ProcessStatus SwitchContextOrEnd(const std::string& target, const KubeState& before);
// The same for the current context's namespace; what is remembered belongs to that context.
platform::ProcessStatus SwitchNamespaceOrEnd(const std::string& target, const KubeState& before);

// As the shortcuts take a word: kPrevious goes back (ending the run when nothing is
// remembered), any other word is the name to switch to. A failing kubectl ends the run (its
// status passed on).
void UseContextOrEnd(const std::string& word, const KubeState& before);
void UseNamespaceOrEnd(const std::string& word, const KubeState& before);

// The file the previous contexts and namespaces are kept in.
std::expected<std::string, std::string> PreviousLocation();

}  // namespace qov::cmd::kubectl

#endif  // QOV_CMD_COMMANDS_KUBECTL_SWITCH_H_
