/*
 * Finds the kubeconfig, has it decoded into the model and indexes its three lists by name.
 * TryGetKubeConfig takes the path from KubeConfigPath, sorts failures into missing, unreadable or
 * undecodable, and builds the maps only once decoding has succeeded.
 */
#include "internal/types/kubeconfig.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "internal/types/kubeconfig_decode.h"

namespace qov::types {
namespace {

// name -> the index of the last entry with that name.
template <typename T>
std::unordered_map<std::string, std::size_t> IndexByName(const std::vector<T>& entries) {
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(entries.size());
  // Later duplicates overwrite earlier ones: "dev" at positions 0 and 2 maps to 2.
  for (std::size_t i = 0; i < entries.size(); ++i) index.insert_or_assign(entries[i].Name, i);
  return index;
}

// The message is built before cause is moved from; braced initialisers run left to right.
KubeConfigError Failure(KubeConfigError::Kind kind, std::string_view prefix, std::string cause) {
  return {kind, std::string(prefix) + cause, std::move(cause)};
}

}  // namespace

std::string KubeConfigPath() {
  const char* env = std::getenv("KUBECONFIG");
  if (env != nullptr && *env != '\0') return env;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.kube/config";
}

std::expected<KubeConfig, KubeConfigError> TryGetKubeConfig() {
  const std::string path = KubeConfigPath();
  struct stat st;
  // Only ENOENT counts as not found. Other stat failures fall through to the decoder, whose own
  // open or read reports them as kRead.
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    return std::unexpected(KubeConfigError{KubeConfigError::Kind::kNotFound,
                                           "kubeconfig file not found at " + path, ""});
  }

  KubeConfig config;
  if (auto decoded = DecodeKubeConfigFile(path, config); !decoded) {
    if (decoded.error().unreadable) {
      return std::unexpected(Failure(KubeConfigError::Kind::kRead,
                                     "failed to read kubeconfig file: ", decoded.error().cause));
    }
    return std::unexpected(Failure(KubeConfigError::Kind::kDecode,
                                   "failed to unmarshal kubeconfig: ", decoded.error().cause));
  }
  // The indices hold only while the lists keep their order.
  config.ContextsMap = IndexByName(config.Contexts);
  config.ClustersMap = IndexByName(config.Clusters);
  config.UsersMap = IndexByName(config.Users);
  return config;
}

}  // namespace qov::types
