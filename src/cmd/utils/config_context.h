// The run's configuration as commands reach it: carried in the root command's context, with the
// values of settings that only a command group knows.
#ifndef QOV_CMD_UTILS_CONFIG_CONTEXT_H_
#define QOV_CMD_UTILS_CONFIG_CONTEXT_H_

#include <string_view>

#include "cli/command.h"
#include "config/config.h"
#include "config/settings.h"

// The store is named in full: the config command group, qov::cmd::config, hides the short name.
namespace qov::cmd {

// Key types of the configuration's entries in the command context.
struct ConfigKey {
  std::string_view name;
};
inline constexpr ConfigKey kConfigKey{"config"};
struct KnownValuesKey {
  std::string_view name;
};
inline constexpr KnownValuesKey kKnownValuesKey{"known values"};

// The run's configuration as carried in the command's context (see cli::FindContext), or
// nullptr when there is none.
qov::config::Config* ConfigFromCommand(const cli::Command& command);

// Ends the run with the logger's line when a file's default place is under a home directory that
// is not there: the settings and aliases files, which every run reads, and with `saving` the
// alias rc file too, which only a save writes.
void ConfigLocationsOrEnd(bool saving);

// The configuration, for a command whose output is the configuration itself (`config get`,
// `alias list`). After a failed load, whose logger line was printed at start, the run ends
// there with status 1: the empty record would read as the user's settings.
const qov::config::Config& ConfigToShowOrEnd(const cli::Command& command);

// What the layers above the configuration know of the settings' values (see
// qov::config::KnownValuesFunc), as carried in the command's context; nullptr when nothing is.
qov::config::KnownValuesFunc KnownValuesFromCommand(const cli::Command& command);

}  // namespace qov::cmd

#endif  // QOV_CMD_UTILS_CONFIG_CONTEXT_H_
