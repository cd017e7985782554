/*
 * Carries out the steps that the secenv subcommands have in common. A command calls Prepare, then
 * one of the store, remove or load helpers, which work on the SecureEnvironment and end the
 * program with a message on failure. An ItemKind selects the variables or the files through a
 * pointer to member, so one body serves both. The completion functions take a separate path: they
 * open the store directly and answer a failure with an empty list, since nothing may be printed
 * there.
 */
#include "cmd/commands/secenv/common.h"

#include <nlohmann/json.hpp>

#include "cmd/commands/secenv/dotenv.h"
#include "cmd/utils/prompt.h"
#include "cmd/utils/report.h"
#include "platform/dumpable.h"
#include "platform/fs.h"
#include "platform/output.h"

namespace qov::cmd::secenv {
namespace {

namespace secret = platform::secret;

// The store is asked with Prompt::kNever, so pressing Tab does not raise an unlock dialog. A store
// that won't open, a missing item and data that won't decode all give an empty list.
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
    for (const auto& [key, value] : *items) {
      if (cli::OfferableName(key)) names.push_back(key);
    }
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

// The replace handler matters: without it, dump throws on bytes that are not valid UTF-8, which a
// file name may hold. Valid non-ASCII letters stay readable, while a line feed comes out as \n, so
// the message keeps to one line.
std::string Quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The process is made non-dumpable before the environment is loaded. The name and the warning hook
// are set here too, so that they are in place for Load and Update.
void Prepare(const cli::Command& cmd, SecureEnvironment& env) {
  platform::MakeNonDumpable();
  env.Name = EnvironmentName(cmd);
  env.on_warning = Warn;
}

// Load has three outcomes: an error, false for an environment that does not exist, and true. The
// first two end the program with different messages.
void LoadExistingOrEnd(SecureEnvironment& env) {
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

// The command must define --description, because the flag is used without a null check. An item of
// the same name is replaced whole, so its old description goes too, even when the new one is
// empty.
void StoreItemOrEnd(const cli::Command& cmd, SecureEnvironment& env, const ItemKind& kind,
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

// Loading first gives a missing environment its own message. The item is then looked for in the
// environment that Update hands to the change, not in the copy loaded before, and a name that
// isn't there makes the change refuse.
void RemoveItemOrEnd(SecureEnvironment& env, const ItemKind& kind, const std::string& name) {
  LoadExistingOrEnd(env);
  UpdateOrEnd(env, [&](SecureEnvironment& stored) -> std::expected<void, std::string> {
    std::optional<SecureItems>& items = stored.*kind.items;
    if (!items || items->erase(name) == 0) return std::unexpected(NoItem(kind, stored, name));
    return {};
  });
  platform::Out() << "Removed " << kind.noun << " " << Shown(kind, name)
                  << " from secure environment " << Quoted(env.Name) << ".\n";
}

// The reference points into env, so env must outlive it and the item must not be removed while it
// is in use.
const SecureItem& LoadItemOrEnd(SecureEnvironment& env, const ItemKind& kind,
                                const std::string& name) {
  LoadExistingOrEnd(env);
  const SecureItem* item = Find(env.*kind.items, name);
  if (item == nullptr) Fatal(NoItem(kind, env, name));
  return *item;
}

void CheckVariableNameOrEnd(std::string_view name) {
  if (!IsVariableName(name)) {
    Fatal("Invalid variable name " + Quoted(name) +
          ": a name is a letter or \"_\" followed by letters, digits and \"_\"");
  }
}

bool ValidFileName(std::string_view name) {
  // The length counts bytes, not characters, so a name in multibyte UTF-8 reaches the limit with
  // fewer letters. The explicit 2 keeps the NUL in the search set; without it the literal would
  // end at "/".
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string InvalidFileName(std::string_view name) {
  return "Invalid file name " + Quoted(name) +
         ": a name is 1 to 255 bytes without \"/\" or NUL, and not \".\" or \"..\"";
}

std::optional<std::string> ValueProblem(std::string_view value) {
  // The limit itself is allowed: 16384 bytes pass and 16385 do not.
  if (value.size() > kMaxSecretSize) {
    return "is longer than " + std::to_string(kMaxSecretSize) + " bytes";
  }
  // The environment a program starts with is a list of C strings.
  if (value.find('\0') != std::string_view::npos) {
    return "holds a NUL byte, which no environment variable can carry";
  }
  return std::nullopt;
}

std::string ReadFileUpToOrEnd(const std::string& path, std::size_t limit, std::string_view what) {
  auto content = platform::ReadFile(path, limit);
  if (content) return std::move(*content);
  // The read error is plain text, so the too-large case is recognised by building the same message
  // again. Both calls must get the same path and limit, or a large file would be reported as
  // unreadable.
  if (content.error() != platform::FileTooLarge(path, limit)) {
    Fatal("Cannot read the file: " + content.error());
  }
  Fatal(path + " is larger than " + std::to_string(limit) + " bytes, the most " +
        std::string(what) + ": nothing was stored");
}

void CheckFileNameOrEnd(std::string_view name) {
  if (!ValidFileName(name)) Fatal(InvalidFileName(name));
}

// This lists the store's keys and reads no item, so unlike the two completions below it does not
// make the process non-dumpable.
std::vector<std::string> CompleteEnvironments(cli::Command&, const cli::Args&, std::string_view) {
  auto store = secret::Open({.service_name = kServiceName, .allowed_backends = {}});
  if (!store) return {};
  std::vector<std::string> names = (*store)->Keys().value_or(std::vector<std::string>{});
  std::erase_if(names, [](const std::string& name) { return !cli::OfferableName(name); });
  return names;
}

std::vector<std::string> CompleteVariables(cli::Command& cmd, const cli::Args& args,
                                           std::string_view) {
  // Only the first argument is an item name, so nothing is offered once one is given.
  if (!args.empty()) return {};
  platform::MakeNonDumpable();
  return StoredItemNames(cmd, false);
}

std::vector<std::string> CompleteFiles(cli::Command& cmd, const cli::Args& args, std::string_view) {
  if (!args.empty()) return {};
  // Finding the names means decoding the whole environment, values included, so the process is
  // made non-dumpable first.
  platform::MakeNonDumpable();
  return StoredItemNames(cmd, true);
}

}  // namespace qov::cmd::secenv
