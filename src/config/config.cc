#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "cli/command.h"
#include "config/settings_table.h"
#include "fenk/cfgtools/cfgtools.h"
#include "platform/fs.h"
#include "platform/log.h"
#include "platform/shell.h"
#include "platform/yaml/yaml.h"

namespace qov::config {
namespace {

namespace yaml = platform::yaml;

std::string Location(const char* variable, std::string_view default_path) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value != '\0') return value;
  return ExpandPath(default_path);
}

std::string ParentDirectory(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::expected<void, std::string> DecodeSettings(yaml::Node root, Settings& settings) {
  if (!root.IsMapping()) {
    return std::unexpected(root.Position() + ": the settings must be a mapping, found " +
                           std::string(root.KindName()));
  }
  std::expected<void, std::string> result;
  root.ForEachPair([&](std::string_view group_key, yaml::Node group) {
    if (!result) return;
    bool known = false;
    for (const SettingField& f : kSettingFields) known = known || f.group_key == group_key;
    if (!known || group.IsNull()) return;
    if (!group.IsMapping()) {
      result = std::unexpected(group.Position() + ": settings group " + std::string(group_key) +
                               " must be a mapping, found " + std::string(group.KindName()));
      return;
    }
    group.ForEachPair([&](std::string_view key, yaml::Node value) {
      if (!result) return;
      for (const SettingField& f : kSettingFields) {
        if (f.group_key != group_key || f.key != key) continue;
        if (f.text != nullptr) {
          auto text = yaml::ReadString(value);
          if (!text)
            result = std::unexpected(text.error());
          else
            *f.text(settings) = std::move(*text);
        } else {
          auto flag = yaml::ReadBool(value);
          if (!flag)
            result = std::unexpected(flag.error());
          else
            *f.boolean(settings) = *flag;
        }
      }
    });
  });
  return result;
}

std::expected<void, std::string> DecodeAliases(yaml::Node root,
                                               std::map<std::string, std::string>& aliases) {
  if (!root.IsMapping()) {
    return std::unexpected(root.Position() + ": the aliases must be a mapping of names to " +
                           "command lines, found " + std::string(root.KindName()));
  }
  std::expected<void, std::string> result;
  root.ForEachPair([&](std::string_view name, yaml::Node value) {
    if (!result) return;
    auto line = yaml::ReadString(value);
    if (!line) {
      result = std::unexpected(line.error());
      return;
    }
    aliases[std::string(name)] = std::move(*line);
  });
  return result;
}

std::string EncodeSettings(Settings s) {
  yaml::Emitter out;
  std::string_view open_group;
  for (const SettingField& f : kSettingFields) {
    if (f.group_key != open_group) {
      if (!open_group.empty()) out.EndMapping();
      out.BeginMapping(f.group_key);
      open_group = f.group_key;
    }
    if (f.text != nullptr)
      out.String(f.key, *f.text(s));
    else
      out.Bool(f.key, *f.boolean(s));
  }
  out.EndMapping();
  return out.Finish();
}

std::string EncodeAliases(const std::map<std::string, std::string>& aliases) {
  yaml::Emitter out;
  for (const auto& [name, line] : aliases) out.String(name, line);
  return out.Finish();
}

}  // namespace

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
    if (!IsValidAliasName(name)) {
      std::cerr << "Skipping alias " << name << " in the alias rc file: not a valid alias name\n";
      continue;
    }
    text += "alias " + name + "='" + platform::EscapeSingleQuoted(line) + "'\n";
  }
  return text;
}

std::string ExpandPath(std::string_view path) {
  if (path.empty() || path[0] != '~') return std::string(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    platform::Fatal("Failed to get home directory: $HOME is not defined");
  }
  return std::string(home) + std::string(path.substr(1));
}

std::string GetSettingsLocation() {
  return Location("qov_SETTINGS_LOCATION", "~/.qov/settings.yaml");
}

std::string GetAliasConfigLocation() {
  return Location("qov_ALIAS_CONFIG_LOCATION", "~/.qov/aliases.yaml");
}

std::string GetAliasRcLocation() { return Location("qov_ALIAS_RC_LOCATION", "~/.qov/.aliasrc"); }

std::expected<void, std::string> EnsureFileExists(const std::string& path,
                                                  std::string_view content) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return {};
  if (auto made = platform::MakeDirectories(ParentDirectory(path), 0700); !made) return made;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(platform::PathError("open", path, errno));
  auto written = platform::WriteAll(fd, content, path);
  close(fd);
  return written;
}

std::expected<Config, std::string> LoadConfig() {
  std::string settings_path = GetSettingsLocation();
  std::string aliases_path = GetAliasConfigLocation();
  (void)EnsureFileExists(settings_path, "");
  (void)EnsureFileExists(aliases_path, "");

  Config config;
  auto settings = fenk::cfgtools::LoadYamlConfig(
      settings_path, [&](yaml::Node root) { return DecodeSettings(root, config.Settings); });
  if (!settings) return std::unexpected(settings.error());
  auto aliases = fenk::cfgtools::LoadYamlConfig(
      aliases_path, [&](yaml::Node root) { return DecodeAliases(root, config.Aliases); });
  if (!aliases) return std::unexpected(aliases.error());
  return config;
}

std::expected<void, std::string> SaveConfig(const Config& config) {
  if (config.load_error) {
    return std::unexpected("not saving, to keep the configuration files that could not be " +
                           std::string("loaded: ") + *config.load_error);
  }
  auto write = [](const std::string& path, const std::string& text) {
    if (auto made = platform::MakeDirectories(ParentDirectory(path), 0700); !made) return made;
    return platform::WriteFileAtomic(path, text);
  };
  if (auto r = write(GetSettingsLocation(), EncodeSettings(config.Settings)); !r) return r;
  if (auto r = write(GetAliasConfigLocation(), EncodeAliases(config.Aliases)); !r) return r;
  return write(GetAliasRcLocation(), AliasRcText(config.Aliases));
}

Config* FromCommand(const cli::Command& command) {
  const cli::Context* context = cli::FindContext(command);
  if (context == nullptr) return nullptr;
  Config* const* config = context->Get<Config*>(kConfigKey);
  return config != nullptr ? *config : nullptr;
}

}  // namespace qov::config
