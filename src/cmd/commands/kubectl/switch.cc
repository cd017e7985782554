#include "cmd/commands/kubectl/switch.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "cmd/commands/kubectl/previous_state.h"
#include "cmd/utils/process.h"
#include "cmd/utils/report.h"
#include "config/config.h"
#include "platform/fs.h"
#include "platform/shell.h"

namespace qov::cmd::kubectl {
namespace {

using nlohmann::json;

// "--": a name that begins with '-' is a name, not an option of kubectl's.
constexpr char kUseContext[] = "kubectl config use-context -- %s";
constexpr char kSetNamespace[] = "kubectl config set-context --current --namespace %s";
// What kubectl works in when the context names no namespace.
constexpr char kDefaultNamespace[] = "default";

// The kubeconfig as one key: its absolute path with links resolved, so that every spelling of
// the same file, from any directory, shares what is remembered, and a relative KUBECONFIG names
// a different file in each directory.
std::string KubeConfigKey() {
  std::string path = types::KubeConfigPath();
  auto target = platform::ResolveLinks(path);
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(target ? *target : path, error);
  return error ? path : key.string();
}

// The remembered state of every kubeconfig (see ParsePreviousState). A missing file holds
// nothing; one that does not read as that form is an error and is left as it is.
std::expected<json, std::string> LoadPrevious(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return json::object();
  auto text = platform::ReadFile(path, kMaxPreviousStateBytes);
  if (!text) return std::unexpected(text.error());
  return ParsePreviousState(*text, path);
}

// The text found by following `keys` from the top, or nothing.
std::optional<std::string> Lookup(const json& state, const std::vector<std::string>& keys) {
  const json* node = &state;
  for (const std::string& key : keys) {
    if (!node->is_object()) return std::nullopt;
    auto found = node->find(key);
    if (found == node->end()) return std::nullopt;
    node = &*found;
  }
  if (!node->is_string()) return std::nullopt;
  return node->get<std::string>();
}

// The remembered name at `keys`, or an error that names what is missing.
std::expected<std::string, std::string> Recall(const std::vector<std::string>& keys,
                                               const std::string& missing) {
  auto path = PreviousLocation();
  if (!path) return std::unexpected(path.error());
  auto state = LoadPrevious(*path);
  if (!state) return std::unexpected(state.error());
  std::vector<std::string> at = {KubeConfigKey()};
  at.insert(at.end(), keys.begin(), keys.end());
  auto name = Lookup(*state, at);
  if (!name) return std::unexpected(missing);
  return *name;
}

// Stores `name` at `keys` below the kubeconfig's entry: a load-change-save under the
// configuration's lock, so that parallel switches take turns, written atomically.
std::expected<void, std::string> Remember(const std::vector<std::string>& keys,
                                          const std::string& name) {
  auto path = PreviousLocation();
  if (!path) return std::unexpected(path.error());
  auto lock_path = config::GetLockLocation();
  if (!lock_path) return std::unexpected(lock_path.error());
  if (auto made = platform::MakeDirectories(platform::DirName(*path), 0700); !made) return made;
  auto lock = platform::FileLock::Acquire(*lock_path);
  if (!lock) return std::unexpected(lock.error());
  auto state = LoadPrevious(*path);
  if (!state) return std::unexpected(state.error());
  json* node = &(*state)[KubeConfigKey()];
  for (const std::string& key : keys) {
    if (!node->is_object()) *node = json::object();
    node = &(*node)[key];
  }
  *node = name;
  return platform::WriteFileAtomic(
      *path, state->dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

// After a switch that worked: a failure to remember does not undo it, so it is only told.
void RememberOrWarn(const std::vector<std::string>& keys, const std::string& name) {
  if (auto kept = Remember(keys, name); !kept) {
    Warn("Warning: could not remember " + name + " for going back: " + kept.error());
  }
}

}  // namespace

std::expected<std::string, std::string> PreviousLocation() {
  auto settings = config::GetSettingsLocation();
  if (!settings) return settings;
  return platform::DirName(*settings) + "/kube-previous.json";
}

KubeState StateOf(const types::KubeConfig& config) {
  KubeState state{.context = config.CurrentContext, .ns = ""};
  if (state.context.empty()) return state;
  auto found = config.ContextsMap.find(state.context);
  if (found != config.ContextsMap.end()) {
    state.ns = config.Contexts[found->second].Context.Namespace;
    if (state.ns.empty()) state.ns = kDefaultNamespace;
  }
  return state;
}

KubeState CurrentState() {
  auto config = types::TryGetKubeConfig();
  return config ? StateOf(*config) : KubeState{};
}

std::expected<std::string, std::string> PreviousContext() {
  return Recall({"context"}, "no previous context to go back to for " + types::KubeConfigPath());
}

std::expected<std::string, std::string> PreviousNamespace(const KubeState& now) {
  if (now.context.empty()) {
    return std::unexpected("no current context in " + types::KubeConfigPath());
  }
  return Recall({"namespaces", now.context},
                "no previous namespace to go back to for the context " + now.context + " of " +
                    types::KubeConfigPath());
}

platform::ProcessStatus SwitchContextOrEnd(const std::string& target, const KubeState& before) {
  platform::ProcessStatus status = RunBashStatusOrEnd(kUseContext, {platform::ShellQuote(target)});
  if (status.ok() && !before.context.empty() && before.context != target) {
    RememberOrWarn({"context"}, before.context);
  }
  return status;
}

platform::ProcessStatus SwitchNamespaceOrEnd(const std::string& target, const KubeState& before) {
  platform::ProcessStatus status =
      RunBashStatusOrEnd(kSetNamespace, {platform::ShellQuote(target)});
  if (status.ok() && !before.context.empty() && !before.ns.empty() && before.ns != target) {
    RememberOrWarn({"namespaces", before.context}, before.ns);
  }
  return status;
}

void UseContextOrEnd(const std::string& word, const KubeState& before) {
  std::string target = word;
  if (word == kPrevious) {
    auto previous = PreviousContext();
    if (!previous) Fatal(previous.error());
    target = *previous;
  }
  if (auto status = SwitchContextOrEnd(target, before); !status.ok()) FailCommandLine(status);
}

void UseNamespaceOrEnd(const std::string& word, const KubeState& before) {
  std::string target = word;
  if (word == kPrevious) {
    auto previous = PreviousNamespace(before);
    if (!previous) Fatal(previous.error());
    target = *previous;
  }
  if (auto status = SwitchNamespaceOrEnd(target, before); !status.ok()) FailCommandLine(status);
}

}  // namespace qov::cmd::kubectl
