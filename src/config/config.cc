/*
 * Finds, loads, changes and saves the settings, the aliases and the alias rc file. LoadConfig
 * fills a Config from the two YAML files; SaveConfig writes those two and the rc file, which is
 * built from the aliases. SaveConfig takes no lock itself: UpdateConfig is the path that locks,
 * loads again, applies a change and saves. A Config whose load_error is set is not saved, so files
 * that could not be loaded are not overwritten.
 */
#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "config/codec.h"
#include "fenk/cfgtools/cfgtools.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "platform/unique_fd.h"
#include "platform/yaml/yaml.h"

namespace qov::config {
namespace {

namespace yaml = platform::yaml;

std::expected<std::string, std::string> Location(const char* variable,
                                                 std::string_view default_path) {
  const char* value = std::getenv(variable);
  // A path from the environment is used as it stands, with no expansion of `~`; an empty variable
  // counts as unset.
  if (value != nullptr && *value != '\0') return value;
  return ExpandPath(default_path);
}

std::string NotSaving(const std::string& load_error) {
  return "not saving, to keep the configuration files that could not be loaded: " + load_error;
}

}  // namespace

// AliasRcText writes the name unquoted, so blanks, quotes, `=` and `$` must not pass. The listed
// punctuation counts only after the first character: "g.st" passes, "-g" does not.
bool IsValidAliasName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    bool word = std::isalnum(c) || c == '_';
    bool inner = c == '.' || c == ':' || c == '+' || c == '@' || c == '%' || c == ',' || c == '-';
    if (!word && !(i > 0 && inner)) return false;
  }
  return true;
}

std::string AliasRcText(const std::map<std::string, std::string>& aliases) {
  std::string text;
  for (const auto& [name, line] : aliases) {
    if (IsValidAliasName(name)) {
      text += "alias " + name + "='" + platform::EscapeSingleQuoted(line) + "'\n";
    }
  }
  return text;
}

std::vector<std::string> SkippedAliasNotes(const std::map<std::string, std::string>& aliases) {
  std::vector<std::string> notes;
  for (const auto& [name, line] : aliases) {
    // Must stay the same test as in AliasRcText, or the notes would not match what is written.
    if (!IsValidAliasName(name)) {
      notes.push_back("Skipping alias " + name + " in the alias rc file: not a valid alias name");
    }
  }
  return notes;
}

std::expected<std::string, std::string> ExpandPath(std::string_view path) {
  if (path.empty() || path[0] != '~') return std::string(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return std::unexpected("Failed to get home directory: $HOME is not defined");
  }
  return std::string(home) + std::string(path.substr(1));
}

std::expected<std::string, std::string> GetSettingsLocation() {
  return Location("qov_SETTINGS_LOCATION", "~/.qov/settings.yaml");
}

std::expected<std::string, std::string> GetAliasConfigLocation() {
  return Location("qov_ALIAS_CONFIG_LOCATION", "~/.qov/aliases.yaml");
}

std::expected<std::string, std::string> GetAliasRcLocation() {
  return Location("qov_ALIAS_RC_LOCATION", "~/.qov/.aliasrc");
}

// /d/settings.yaml gives /d/.settings.yaml.lock. The lock is a file of its own because a save
// replaces the settings file, and a lock on the old one would not hold back a run that opens the
// new one.
std::expected<std::string, std::string> GetLockLocation() {
  auto settings = GetSettingsLocation();
  if (!settings) return settings;
  return platform::DirName(*settings) + "/." + platform::BaseName(*settings) + ".lock";
}

std::expected<void, std::string> EnsureFileExists(const std::string& path,
                                                  std::string_view content) {
  // A link to a file that is not there yet (as dotfile managers make them) gets its target.
  auto target = platform::ResolveLinks(path);
  if (!target) return std::unexpected(target.error());
  struct stat st;
  // Only a missing file is created. One already there, or an lstat that fails for another reason,
  // counts as success and is left to whoever reads the file.
  if (lstat(target->c_str(), &st) == 0 || errno != ENOENT) return {};
  if (auto made = platform::MakeDirectories(platform::DirName(*target), 0700); !made) return made;
  // O_EXCL makes this fail instead of touching a file that another run created since the lstat. It
  // also refuses a symbolic link, so the resolved target is opened and not `path`.
  platform::UniqueFd fd(open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(platform::PathError("open", path, errno));
  return platform::WriteAll(fd.get(), content, path);
}

// A failure to create a missing file is ignored, since the loads decide the result. If either load
// fails, the half-filled record is dropped and only the error returned.
std::expected<Config, std::string> LoadConfig() {
  auto settings_path = GetSettingsLocation();
  if (!settings_path) return std::unexpected(settings_path.error());
  auto aliases_path = GetAliasConfigLocation();
  if (!aliases_path) return std::unexpected(aliases_path.error());
  (void)EnsureFileExists(*settings_path, "");
  (void)EnsureFileExists(*aliases_path, "");

  Config config;
  auto settings = fenk::cfgtools::LoadYamlConfig(
      *settings_path,
      [&](const yaml::FlatDocument& doc) { return DecodeSettings(doc, config.Settings); });
  if (!settings) return std::unexpected(settings.error());
  auto aliases = fenk::cfgtools::LoadYamlConfig(*aliases_path, [&](const yaml::FlatDocument& doc) {
    return DecodeAliases(doc, config.Aliases);
  });
  if (!aliases) return std::unexpected(aliases.error());
  return config;
}

std::expected<void, std::string> SaveConfig(const Config& config) {
  if (config.load_error) {
    return std::unexpected(NotSaving(*config.load_error));
  }
  // Both texts are made before a directory or file is touched, so a value that cannot be encoded
  // leaves the disk unchanged.
  auto settings_text = EncodeSettings(config.Settings);
  if (!settings_text) return std::unexpected(settings_text.error());
  auto aliases_text = EncodeAliases(config.Aliases);
  if (!aliases_text) return std::unexpected(aliases_text.error());
  const std::pair<std::expected<std::string, std::string>, std::string> files[] = {
      {GetSettingsLocation(), std::move(*settings_text)},
      {GetAliasConfigLocation(), std::move(*aliases_text)},
      {GetAliasRcLocation(), AliasRcText(config.Aliases)},
  };
  // Every file is written aside before the first is replaced, so a refusal or a full disk
  // leaves all three as they were.
  std::vector<platform::AtomicFile> pending;
  pending.reserve(std::size(files));
  for (const auto& [location, text] : files) {
    if (!location) return std::unexpected(location.error());
    const std::string& path = *location;
    if (auto made = platform::MakeDirectories(platform::DirName(path), 0700); !made) return made;
    auto file = platform::AtomicFile::Create(path);
    if (!file) return std::unexpected(file.error());
    if (auto written = platform::WriteAll(file->fd(), text, path); !written) return written;
    pending.push_back(std::move(*file));
  }
  for (platform::AtomicFile& file : pending) {
    if (auto committed = file.Commit(); !committed) return committed;
  }
  return {};
}

// `change` must edit the record it is given, not `config`, which is replaced only after a
// successful save. If two runs start from aliases {x}, one adding y and the other z, the second
// loads {x, y} under the lock and saves {x, y, z}.
std::expected<void, std::string> UpdateConfig(
    Config& config, const std::function<std::expected<void, std::string>(Config&)>& change) {
  // Needed besides the test in SaveConfig, which is handed the newly loaded record and not this
  // one with its load_error.
  if (config.load_error) return std::unexpected(NotSaving(*config.load_error));
  auto lock_path = GetLockLocation();
  if (!lock_path) return std::unexpected(lock_path.error());
  if (auto made = platform::MakeDirectories(platform::DirName(*lock_path), 0700); !made) {
    return made;
  }
  // `lock` stays in scope to the end of the function, so that it covers loading, changing and
  // saving together.
  auto lock = platform::FileLock::Acquire(*lock_path);
  if (!lock) return std::unexpected(lock.error());
  // Another run may have saved since this one started.
  auto current = LoadConfig();
  if (!current) {
    return std::unexpected(NotSaving(current.error()));
  }
  if (auto changed = change(*current); !changed) return changed;
  if (auto saved = SaveConfig(*current); !saved) return saved;
  config = std::move(*current);
  return {};
}

}  // namespace qov::config
