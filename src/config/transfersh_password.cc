#include "config/transfersh_password.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/dumpable.h"
#include "platform/secret/secret_store.h"

namespace qov::config {
namespace {

namespace secret = platform::secret;

// Apart from the secure environments' service, so that `secenv list` never shows it.
constexpr char kService[] = "QOVSettings";
constexpr char kKey[] = "uploads.transfershPassword";
constexpr char kLabel[] = "qov transfer.sh password";

// Only a store that survives a reboot will do: the kernel keyring would silently lose the
// setting.
std::expected<std::unique_ptr<secret::SecretStore>, std::string> OpenPersistentStore() {
  return secret::Open(
      {.service_name = kService, .allowed_backends = {secret::Backend::kSecretService}});
}

// The password kept in the store; nullopt when there is none or no store is reachable.
std::optional<std::string> StoredPassword(const WarningFunc& warn) {
  auto store = OpenPersistentStore();
  if (!store) return std::nullopt;
  auto item = (*store)->Get(kKey, secret::Prompt::kAllowed);
  if (!item) {
    warn("Warning: could not read the transfer.sh password from the secret store: " + item.error());
    return std::nullopt;
  }
  if (!*item) return std::nullopt;
  return (*item)->data;
}

}  // namespace

std::string LoadTransfershPassword(const Config& config, const WarningFunc& warn) {
  platform::MakeNonDumpable();
  const std::string& in_file = config.Settings.Uploads.TransfershPassword;
  if (!in_file.empty()) return in_file;
  return StoredPassword(warn).value_or("");
}

std::expected<void, std::string> StoreTransfershPassword(Config& config, std::string_view value,
                                                         const WarningFunc& warn) {
  platform::MakeNonDumpable();
  auto store = OpenPersistentStore();
  if (!store) {
    if (!value.empty()) {
      warn("Warning: the transfer.sh password is kept in the settings file in the clear: " +
           store.error());
    }
    config.Settings.Uploads.TransfershPassword = std::string(value);
    return {};
  }
  if (value.empty()) {
    // No password is no item, so that whether one is set can be told without reading it.
    if (auto removed = (*store)->Delete(kKey); !removed) {
      return std::unexpected("could not remove the transfer.sh password from the secret store: " +
                             removed.error());
    }
  } else {
    secret::SecretItem item{
        .key = kKey, .data = std::string(value), .label = kLabel, .description = ""};
    if (auto stored = (*store)->Set(item); !stored) {
      return std::unexpected("could not keep the transfer.sh password in the secret store: " +
                             stored.error());
    }
  }
  config.Settings.Uploads.TransfershPassword.clear();
  return {};
}

bool HasTransfershPassword(const Config& config) {
  if (!config.Settings.Uploads.TransfershPassword.empty()) return true;
  // The attribute search sees items of a locked collection too: no unlock prompt, and the
  // password itself is never read.
  auto store = OpenPersistentStore();
  if (!store) return false;
  auto keys = (*store)->Keys();
  return keys && std::ranges::find(*keys, kKey) != keys->end();
}

}  // namespace qov::config
