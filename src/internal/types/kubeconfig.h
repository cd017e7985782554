// The kubeconfig as the Kubernetes commands need it: contexts, clusters and users, read from the
// file kubectl keeps them in. The program never writes this file; kubectl does.
#ifndef QOV_INTERNAL_TYPES_KUBECONFIG_H_
#define QOV_INTERNAL_TYPES_KUBECONFIG_H_

#include <expected>
#include <string>

#include "internal/types/kubeconfig_model.h"

namespace qov::types {

struct KubeConfigError {
  enum class Kind { kNotFound, kRead, kDecode };
  Kind kind;
  std::string message;  // the whole text, cause included
  std::string cause;    // the underlying error's text (empty for kNotFound)
};

// $KUBECONFIG taken whole (no splitting on ':', no '~'), or $HOME/.kube/config.
std::string KubeConfigPath();

// Reads and decodes the kubeconfig at KubeConfigPath(). Keys it does not know are skipped at
// every level and scalars read as text are kept as written, but a value of the wrong shape
// fails the whole read. Prints nothing.
std::expected<KubeConfig, KubeConfigError> TryGetKubeConfig();

}  // namespace qov::types

#endif  // QOV_INTERNAL_TYPES_KUBECONFIG_H_
