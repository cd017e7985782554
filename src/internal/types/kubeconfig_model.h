// The kubeconfig model: contexts, clusters and users as the Kubernetes commands need them.
#ifndef QOV_INTERNAL_TYPES_KUBECONFIG_MODEL_H_
#define QOV_INTERNAL_TYPES_KUBECONFIG_MODEL_H_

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

}  // namespace qov::types

#endif  // QOV_INTERNAL_TYPES_KUBECONFIG_MODEL_H_
