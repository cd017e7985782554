/*
 * Reads the run's configuration and the known setting values back from a command's context, and
 * ends the run where going on without them makes no sense.
 */
#include "cmd/utils/config_context.h"

#include "cmd/utils/report.h"
#include "platform/log.h"

namespace qov::cmd {

qov::config::Config* ConfigFromCommand(const cli::Command& command) {
  const cli::Context* context = cli::FindContext(command);
  if (context == nullptr) return nullptr;
  // Get returns a pointer to the stored entry, itself a pointer, so an absent key and a stored
  // value are told apart before dereferencing.
  qov::config::Config* const* config = context->Get<qov::config::Config*>(kConfigKey);
  return config != nullptr ? *config : nullptr;
}

void ConfigLocationsOrEnd(bool saving) {
  for (const auto& location :
       {qov::config::GetSettingsLocation(), qov::config::GetAliasConfigLocation()}) {
    if (!location) Fatal(location.error());
  }
  if (!saving) return;
  if (auto rc = qov::config::GetAliasRcLocation(); !rc) Fatal(rc.error());
}

const qov::config::Config& ConfigToShowOrEnd(const cli::Command& command) {
  const qov::config::Config* config = ConfigFromCommand(command);
  // The context must carry a configuration here, as the one set by Execute does.
  if (config->load_error) ExitWith(platform::kExitFailure);
  return *config;
}

qov::config::KnownValuesFunc KnownValuesFromCommand(const cli::Command& command) {
  const cli::Context* context = cli::FindContext(command);
  if (context == nullptr) return nullptr;
  const qov::config::KnownValuesFunc* known =
      context->Get<qov::config::KnownValuesFunc>(kKnownValuesKey);
  return known != nullptr ? *known : nullptr;
}

}  // namespace qov::cmd
