// The configuration of a run: settings and aliases, kept in three files under ~/.qov.
#ifndef QOV_CONFIG_CONFIG_H_
#define QOV_CONFIG_CONFIG_H_

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qov::config {

struct PackagesSettings {
  std::string DefaultPackageManager;
  bool operator==(const PackagesSettings&) const = default;
};

struct UploadsSettings {
  std::string PastebinUrl;
  std::string TransfershUrl;
  std::string TransfershUsername;
  std::string TransfershPassword;
  bool operator==(const UploadsSettings&) const = default;
};

struct SecenvSettings {
  bool LocalInit = false;
  std::string ServiceName;
  std::string KeychainName;
  std::string SecurePath;
  bool operator==(const SecenvSettings&) const = default;
};

struct Settings {
  PackagesSettings Packages;
  UploadsSettings Uploads;
  SecenvSettings Secenv;
  bool operator==(const Settings&) const = default;
};

struct Config {
  config::Settings Settings;
  std::map<std::string, std::string> Aliases;
  // Set when the files could not be loaded: the record then holds empty settings, and saving
  // is refused so that the user's unreadable files are never overwritten.
  std::optional<std::string> load_error;
};

// The path with a leading "~" replaced by $HOME. The error, when $HOME is needed but not set,
// is "Failed to get home directory: $HOME is not defined".
std::expected<std::string, std::string> ExpandPath(std::string_view path);
// The three files: the location variable's value when set (taken literally), else the default
// under ~/.qov. The error is ExpandPath's.
std::expected<std::string, std::string> GetSettingsLocation();
std::expected<std::string, std::string> GetAliasConfigLocation();
std::expected<std::string, std::string> GetAliasRcLocation();

// Creates the file (and its directories, 0700) with `content` and mode 0600, only when the
// path does not exist.
std::expected<void, std::string> EnsureFileExists(const std::string& path,
                                                  std::string_view content);

// The lock file that serialises changes to the configuration, beside the settings file.
std::expected<std::string, std::string> GetLockLocation();

std::expected<Config, std::string> LoadConfig();
// Rewrites all three files, each replaced atomically. Every value must be valid UTF-8 and the
// new texts must read back as the same values; all three files are prepared (and may refuse,
// being read-only or not regular files) before the first is replaced.
std::expected<void, std::string> SaveConfig(const Config& config);

// A load-modify-save that parallel runs cannot interleave: under the lock, loads the files as
// they are now, applies `change` and saves. On success `config` holds what was saved. Refused
// when `config` records a failed load, or when the files cannot be loaded now.
std::expected<void, std::string> UpdateConfig(
    Config& config, const std::function<std::expected<void, std::string>(Config&)>& change);

// Whether a name can stand as an alias in the rc file: one shell word of letters, digits and
// "_", and after the first character also ".:+@%,-".
bool IsValidAliasName(std::string_view name);

// The alias rc file's text: one "alias name='command line'" line per alias, single quotes inside
// the command line written as '\''. Names that are not valid alias names are left out.
std::string AliasRcText(const std::map<std::string, std::string>& aliases);
// What a command tells the user after saving these aliases: one line per name the rc file leaves
// out, "Skipping alias <name> in the alias rc file: not a valid alias name".
std::vector<std::string> SkippedAliasNotes(const std::map<std::string, std::string>& aliases);

}  // namespace qov::config

#endif  // QOV_CONFIG_CONFIG_H_
