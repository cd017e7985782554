// The kubeconfig as the Kubernetes commands need it: contexts, clusters and users, read from the
// file kubectl keeps them in. The program never writes this file; kubectl does.
#ifndef QOV_INTERNAL_TYPES_KUBECONFIG_H_
#define QOV_INTERNAL_TYPES_KUBECONFIG_H_

#include <expected>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace qov::types {

struct KubeConfigContext {
  struct Body {
    std::string Cluster;    // cluster
    std::string User;       // user
    std::string Namespace;  // namespace
  };
  std::string Name;  // name
  Body Context;      // context
};

struct KubeConfigCluster {
  struct Body {
    std::string Server;     // server
    std::string Cert;       // certificate-authority-data, as written (not decoded)
    bool Insecure = false;  // insecure-skip-tls-verify
  };
  std::string Name;  // name
  Body Cluster;      // cluster
};

struct KubeConfigUser {
  struct Body {
    std::string Token;  // token
    std::string Cert;   // client-certificate
    std::string Key;    // client-key
  };
  std::string Name;  // name
  Body Auth;         // user
};

// The whole file. The lists hold every entry in file order, duplicates included; each map holds
// a copy of the last entry of its list with a given name, built once after reading.
struct KubeConfig {
  std::string CurrentContext;  // current-context
  std::vector<KubeConfigContext> Contexts;
  std::unordered_map<std::string, KubeConfigContext> ContextsMap;
  std::vector<KubeConfigCluster> Clusters;
  std::unordered_map<std::string, KubeConfigCluster> ClustersMap;
  std::vector<KubeConfigUser> Users;
  std::unordered_map<std::string, KubeConfigUser> UsersMap;
  std::string Kind;                                // kind
  std::map<std::string, std::string> Preferences;  // preferences, one level deep
};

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
