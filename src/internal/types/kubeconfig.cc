#include "internal/types/kubeconfig.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "internal/types/kubeconfig_decode.h"
#include "platform/fs.h"

namespace qov::types {
namespace {

// name -> a copy of the last element with that name.
template <typename T>
std::unordered_map<std::string, T> IndexByName(const std::vector<T>& entries) {
  std::unordered_map<std::string, T> index;
  index.reserve(entries.size());
  for (const T& entry : entries) index.insert_or_assign(entry.Name, entry);
  return index;
}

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
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    return std::unexpected(KubeConfigError{KubeConfigError::Kind::kNotFound,
                                           "kubeconfig file not found at " + path, ""});
  }

  KubeConfig config;
  {
    // The file's bytes live only until the model is decoded.
    auto text = platform::ReadFile(path);
    if (!text) {
      return std::unexpected(Failure(KubeConfigError::Kind::kRead,
                                     "failed to read kubeconfig file: ", std::move(text.error())));
    }
    std::string error;
    if (!DecodeKubeConfig(*text, path, config, error)) {
      return std::unexpected(Failure(KubeConfigError::Kind::kDecode,
                                     "failed to unmarshal kubeconfig: ", std::move(error)));
    }
  }
  config.ContextsMap = IndexByName(config.Contexts);
  config.ClustersMap = IndexByName(config.Clusters);
  config.UsersMap = IndexByName(config.Users);
  return config;
}

}  // namespace qov::types
