// The kubeconfig decoder of an earlier version, which built the whole document tree first; kept
// only as a reference that the streaming decoder's models are compared with.
#ifndef QOV_TESTS_TYPES_TREE_READER_H_
#define QOV_TESTS_TYPES_TREE_READER_H_

#include <expected>
#include <string>
#include <string_view>

#include "internal/types/kubeconfig_model.h"

namespace qov::types::reference {

// The lists, CurrentContext, Kind and Preferences of the text, or the error.
std::expected<KubeConfig, std::string> ReadWithTree(std::string_view text);

}  // namespace qov::types::reference

#endif  // QOV_TESTS_TYPES_TREE_READER_H_
