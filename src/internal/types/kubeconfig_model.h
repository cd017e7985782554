// The kubeconfig model: contexts, clusters and users as the Kubernetes commands need them.
#ifndef QOV_INTERNAL_TYPES_KUBECONFIG_MODEL_H_
#define QOV_INTERNAL_TYPES_KUBECONFIG_MODEL_H_

#include <cstddef>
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

// The whole file. The lists hold every entry in file order, duplicates included; each map takes
// a name to the index in its list of the last entry with that name, built once after reading.
// The maps hold indices rather than copies: the certificate data and tokens are most of a large
// file, and are kept once.
struct KubeConfig {
  std::string CurrentContext;  // current-context
  std::vector<KubeConfigContext> Contexts;
  std::unordered_map<std::string, std::size_t> ContextsMap;
  std::vector<KubeConfigCluster> Clusters;
  std::unordered_map<std::string, std::size_t> ClustersMap;
  std::vector<KubeConfigUser> Users;
  std::unordered_map<std::string, std::size_t> UsersMap;
  std::string Kind;                                // kind
  std::map<std::string, std::string> Preferences;  // preferences, one level deep
};

}  // namespace qov::types

#endif  // QOV_INTERNAL_TYPES_KUBECONFIG_MODEL_H_
