#include "config/transfersh_password.h"

namespace qov::config {

std::string LoadTransfershPassword(const Config& config) {
  return config.Settings.Uploads.TransfershPassword;
}

std::expected<void, std::string> StoreTransfershPassword(Config& config, std::string_view value) {
  config.Settings.Uploads.TransfershPassword = std::string(value);
  return {};
}

bool HasTransfershPassword(const Config& config) {
  return !config.Settings.Uploads.TransfershPassword.empty();
}

}  // namespace qov::config
