#include "cmd/commands/secenv/common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "cmd/commands/secenv/dotenv.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/byte_source.h"
#include "platform/dumpable.h"
#include "platform/fs.h"
#include "platform/output.h"
#include "platform/unique_fd.h"

namespace qov::cmd::secenv {
namespace {

namespace secret = platform::secret;

std::vector<std::string> StoredItemNames(const cli::Command& cmd, bool files) {
  auto store = secret::Open({.service_name = kServiceName, .allowed_backends = {}});
  if (!store) return {};
  std::string name = EnvironmentName(cmd);
  auto item = (*store)->Get(name, secret::Prompt::kNever);
  if (!item || !*item) return {};
  SecureEnvironment env;
  if (!env.Decode((*item)->data)) return {};
  const std::optional<SecureItems>& items = files ? env.Files : env.Vars;
  std::vector<std::string> names;
  if (items) {
    for (const auto& [key, value] : *items) names.push_back(key);
  }
  return names;
}

std::string Shown(const ItemKind& kind, const std::string& name) {
  return kind.quote_name ? Quoted(name) : name;
}

std::string NoItem(const ItemKind& kind, const SecureEnvironment& env, const std::string& name) {
  return "Secure environment " + Quoted(env.Name) + " has no " + kind.noun + " " + Quoted(name);
}

}  // namespace

std::string EnvironmentName(const cli::Command& cmd) {
  return GetStringFlag(cmd, "env", kDefaultEnvironment);
}

std::string Quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Prepare(const cli::Command& cmd, SecureEnvironment& env) {
  platform::MakeNonDumpable();
  env.Name = EnvironmentName(cmd);
  env.on_warning = Warn;
}

void LoadExisting(SecureEnvironment& env) {
  auto loaded = env.Load();
  if (!loaded) Fatal(loaded.error());
  if (!*loaded) Fatal("Secure environment " + Quoted(env.Name) + " does not exist");
}

void UpdateOrEnd(SecureEnvironment& env, const SecureEnvironment::Change& change) {
  if (auto updated = env.Update(change); !updated) Fatal(updated.error());
}

const SecureItem* Find(const std::optional<SecureItems>& items, const std::string& name) {
  if (!items) return nullptr;
  auto it = items->find(name);
  return it == items->end() ? nullptr : &it->second;
}

void StoreItem(const cli::Command& cmd, SecureEnvironment& env, const ItemKind& kind,
               const std::string& name, const std::string& data, std::string_view detail) {
  std::string desc = cmd.LookupFlag("description")->value();
  UpdateOrEnd(env, [&](SecureEnvironment& stored) -> std::expected<void, std::string> {
    (*(stored.*kind.items))[name] =
        SecureItem{.Name = name, .Kind = {kind.noun}, .Desc = desc, .Data = data};
    return {};
  });
  platform::Out() << "Stored " << kind.noun << " " << Shown(kind, name) << detail
                  << " in secure environment " << Quoted(env.Name) << ".\n";
}

void RemoveItem(SecureEnvironment& env, const ItemKind& kind, const std::string& name) {
  LoadExisting(env);
  UpdateOrEnd(env, [&](SecureEnvironment& stored) -> std::expected<void, std::string> {
    std::optional<SecureItems>& items = stored.*kind.items;
    if (!items || items->erase(name) == 0) return std::unexpected(NoItem(kind, stored, name));
    return {};
  });
  platform::Out() << "Removed " << kind.noun << " " << Shown(kind, name)
                  << " from secure environment " << Quoted(env.Name) << ".\n";
}

const SecureItem& LoadItem(SecureEnvironment& env, const ItemKind& kind, const std::string& name) {
  LoadExisting(env);
  const SecureItem* item = Find(env.*kind.items, name);
  if (item == nullptr) Fatal(NoItem(kind, env, name));
  return *item;
}

void CheckVariableName(std::string_view name) {
  if (!IsVariableName(name)) {
    Fatal("Invalid variable name " + Quoted(name) +
          ": a name is a letter or \"_\" followed by letters, digits and \"_\"");
  }
}

bool ValidFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string InvalidFileName(std::string_view name) {
  return "Invalid file name " + Quoted(name) +
         ": a name is 1 to 255 bytes without \"/\" or NUL, and not \".\" or \"..\"";
}

std::optional<std::string> ValueProblem(std::string_view value) {
  if (value.size() > kMaxSecretSize) {
    return "is longer than " + std::to_string(kMaxSecretSize) + " bytes";
  }
  // The environment a program starts with is a list of C strings.
  if (value.find('\0') != std::string_view::npos) {
    return "holds a NUL byte, which no environment variable can carry";
  }
  return std::nullopt;
}

std::string ReadFileUpTo(const std::string& path, std::size_t limit, std::string_view what) {
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) Fatal("Cannot read the file: " + platform::PathError("open", path, errno));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    Fatal("Cannot read the file: " + platform::PathError("stat", path, errno));
  }
  if (S_ISDIR(st.st_mode)) {
    Fatal("Cannot read the file: " + platform::PathError("read", path, EISDIR));
  }
  platform::FdSource file(fd.get(), path);
  platform::BoundedSource source(file, limit + 1);
  std::string content;
  if (auto read = platform::ReadAll(source, content); !read) {
    Fatal("Cannot read the file: " + read.error());
  }
  if (content.size() <= limit) return content;
  Fatal(path + " is larger than " + std::to_string(limit) + " bytes, the most " +
        std::string(what) + ": nothing was stored");
}

void CheckFileName(std::string_view name) {
  if (!ValidFileName(name)) Fatal(InvalidFileName(name));
}

std::vector<std::string> CompleteEnvironments(cli::Command&, const cli::Args&, std::string_view) {
  auto store = secret::Open({.service_name = kServiceName, .allowed_backends = {}});
  if (!store) return {};
  return (*store)->Keys().value_or(std::vector<std::string>{});
}

std::vector<std::string> CompleteVariables(cli::Command& cmd, const cli::Args& args,
                                           std::string_view) {
  if (!args.empty()) return {};
  platform::MakeNonDumpable();
  return StoredItemNames(cmd, false);
}

std::vector<std::string> CompleteFiles(cli::Command& cmd, const cli::Args& args, std::string_view) {
  if (!args.empty()) return {};
  platform::MakeNonDumpable();
  return StoredItemNames(cmd, true);
}

}  // namespace qov::cmd::secenv
