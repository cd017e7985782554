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

bool PrintResponseBody(torq::TResponse& response, std::string_view prefix) {
  auto body = response.BodyString();
  if (!body) {
    PrintMessage("Error reading response body: ", body.error().Text());
    return false;
  }
  PrintMessage(prefix, *body);
  return true;
}

}  // namespace qov::cmd::uploads
