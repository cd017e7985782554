#include "cmd/commands/uploads/common.h"

#include <iostream>

namespace qov::cmd::uploads {

config::UploadsSettings SettingsAtBuild(const cli::Command& group) {
  const config::Config* config = config::FromCommand(group);
  return config != nullptr ? config->Settings.Uploads : config::UploadsSettings{};
}

void PrintMessage(std::string_view prefix, std::string_view value) {
  std::cout << prefix << ' ' << value << '\n';
}

}  // namespace qov::cmd::uploads
