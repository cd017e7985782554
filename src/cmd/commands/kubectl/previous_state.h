// The reader of kube-previous.json, where the switches remember what they left, per kubeconfig:
//   {"<kubeconfig>": {"context": "<name>", "namespaces": {"<context>": "<namespace>"}}}
#ifndef QOV_CMD_COMMANDS_KUBECTL_PREVIOUS_STATE_H_
#define QOV_CMD_COMMANDS_KUBECTL_PREVIOUS_STATE_H_

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qov::cmd::kubectl {

// Far above what the switches of any user leave (some bytes per kubeconfig and context).
inline constexpr std::size_t kMaxPreviousStateBytes = std::size_t{1} << 20;
// The form nests three deep; some room is left for what a later version may add.
inline constexpr int kMaxPreviousStateDepth = 8;

// The state a text of that file holds: one object of objects and strings, nested no deeper than
// kMaxPreviousStateDepth. Anything else (an array, a number, deeper nesting, text that is no
// JSON) is refused with one line naming `path`, before more than that depth is built.
std::expected<nlohmann::json, std::string> ParsePreviousState(std::string_view text,
                                                              const std::string& path);

}  // namespace qov::cmd::kubectl

#endif  // QOV_CMD_COMMANDS_KUBECTL_PREVIOUS_STATE_H_
