#include "cmd/commands/secenv/secure_environment.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "cmd/commands/secenv/common.h"
#include "config/config.h"
#include "platform/base64.h"
#include "platform/fs.h"
#include "platform/secret/kernel_keyring.h"

namespace qov::cmd::secenv {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json EncodeItems(const std::optional<SecureItems>& items) {
  if (!items) return nullptr;
  ordered_json object = ordered_json::object();
  for (const auto& [name, item] : *items) {
    ordered_json encoded;
    encoded["name"] = item.Name;
    encoded["kind"] = item.Kind.value;
    encoded["desc"] = item.Desc;
    encoded["data"] =
        item.Data ? ordered_json(platform::Base64Encode(*item.Data)) : ordered_json(nullptr);
    object[name] = std::move(encoded);
  }
  return object;
}

// Stores a string member into `target`; a null or absent member leaves it as it is.
std::expected<void, std::string> DecodeText(const json& object, const char* member,
                                            std::string& target) {
  auto it = object.find(member);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) return std::unexpected(std::string("\"") + member + "\" is not a string");
  target = it->get<std::string>();
  return {};
}

std::expected<SecureItem, std::string> DecodeItem(const json& value) {
  SecureItem item;
  if (value.is_null()) return item;
  if (!value.is_object()) return std::unexpected("not an object");
  for (auto [member, target] : {std::pair<const char*, std::string*>{"name", &item.Name},
                                {"kind", &item.Kind.value},
                                {"desc", &item.Desc}}) {
    if (auto decoded = DecodeText(value, member, *target); !decoded) {
      return std::unexpected(decoded.error());
    }
  }
  auto data = value.find("data");
  if (data == value.end() || data->is_null()) return item;
  if (!data->is_string()) return std::unexpected("\"data\" is not a string");
  item.Data = platform::Base64Decode(data->get_ref<const std::string&>());
  if (!item.Data) return std::unexpected("\"data\" is not padded standard Base64");
  return item;
}

std::expected<void, std::string> DecodeItems(const json& object, const char* member,
                                             std::optional<SecureItems>& target) {
  auto it = object.find(member);
  if (it == object.end()) return {};
  if (it->is_null()) {
    target.reset();
    return {};
  }
  if (!it->is_object()) return std::unexpected(std::string("\"") + member + "\" is not an object");
  if (!target) target.emplace();
  for (const auto& [name, value] : it->items()) {
    auto item = DecodeItem(value);
    if (!item) {
      return std::unexpected(std::string("\"") + member + "\" item " + Quoted(name) + ": " +
                             item.error());
    }
    (*target)[name] = std::move(*item);
  }
  return {};
}

// Serialises the changes of qov processes of this user: an exclusive lock on a file beside the
// settings, held until it goes out of scope. The secret stores themselves offer no transaction,
// so a read-change-write of one process could otherwise undo another's. Without the lock the
// change still goes ahead (only a change made at the same moment by another qov is at risk), and
// `warn` is told.
std::optional<platform::FileLock> LockStore(const std::function<void(std::string_view)>& warn) {
  auto unlocked = [&warn](const std::string& why) {
    warn("Warning: changing the secure environment without a lock (" + why +
         "): a change made at the same moment by another qov may be lost");
    return std::nullopt;
  };
  auto settings = config::GetSettingsLocation();
  if (!settings) return unlocked(settings.error());
  std::string dir = platform::DirName(*settings);
  if (auto made = platform::MakeDirectories(dir); !made) return unlocked(made.error());
  auto lock = platform::FileLock::Acquire(dir + "/.secenv.lock");
  if (!lock) return unlocked(lock.error());
  return std::move(*lock);
}

}  // namespace

SecureEnvironment::SecureEnvironment() : SecureEnvironment(platform::secret::Open) {}

SecureEnvironment::SecureEnvironment(StoreOpener opener) : opener_(std::move(opener)) {}

std::expected<void, std::string> SecureEnvironment::Init() {
  if (!config_.service_name.empty() && ring_) return {};
  if (auto opened = Open(); !opened) return opened;
  auto stored = ReadStored(platform::secret::Prompt::kAllowed);
  if (!stored) return std::unexpected(stored.error());
  if (*stored) return DecodeStored(**stored);
  if (auto saved = Save(); !saved) return saved;
  WarnIfNotPersistent();
  return {};
}

std::expected<bool, std::string> SecureEnvironment::Load(platform::secret::Prompt prompt) {
  if (!ring_) {
    if (auto opened = Open(); !opened) return std::unexpected(opened.error());
  }
  auto stored = ReadStored(prompt);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return false;
  // The stored maps replace the record's: nothing of a caller's record is merged in.
  Vars.reset();
  Files.reset();
  if (auto decoded = DecodeStored(**stored); !decoded) return std::unexpected(decoded.error());
  return true;
}

std::expected<void, std::string> SecureEnvironment::Update(const Change& change) {
  auto lock = LockStore(on_warning);
  auto stored = Load();
  if (!stored) return std::unexpected(stored.error());
  // A map stored as null (or none at all) takes entries like an empty one.
  if (!Vars) Vars.emplace();
  if (!Files) Files.emplace();
  if (auto changed = change(*this); !changed) return changed;
  if (auto saved = Save(); !saved) return saved;
  if (!*stored) WarnIfNotPersistent();
  return {};
}

std::expected<bool, std::string> SecureEnvironment::Delete() {
  auto lock = LockStore(on_warning);
  if (!ring_) {
    if (auto opened = Open(); !opened) return std::unexpected(opened.error());
  }
  auto removed = ring_->Delete(Name);
  if (!removed) {
    return std::unexpected("Failed to delete secure environment " + Quoted(Name) + ": " +
                           removed.error());
  }
  return *removed;
}

std::expected<std::optional<std::string>, std::string> SecureEnvironment::ReadStored(
    platform::secret::Prompt prompt) {
  auto keys = ring_->Keys();
  if (!keys) return std::unexpected("Failed to list the secret store: " + keys.error());
  for (const std::string& key : *keys) {
    if (key != Name) continue;
    auto item = ring_->Get(key, prompt);
    if (!item) {
      return std::unexpected("Failed to read secure environment " + Quoted(Name) + ": " +
                             item.error());
    }
    // An item without data is as good as none: it is written anew when saved.
    if (!*item || (*item)->data.empty()) continue;
    return std::move((*item)->data);
  }
  return std::nullopt;
}

std::expected<void, std::string> SecureEnvironment::DecodeStored(std::string_view data) {
  const std::string key = Name;
  if (auto decoded = Decode(data); !decoded) {
    return std::unexpected("Failed to decode secure environment " + Quoted(Name) + ": " +
                           decoded.error());
  }
  // The key an item is stored under is what it is: a name inside that says otherwise (written
  // by another tool, or changed in the store) is put right, so that the next save goes back to
  // the same item and an item is never known by a name it is not kept under.
  Name = key;
  for (auto* items : {&Vars, &Files}) {
    if (!*items) continue;
    for (auto& [item_key, item] : **items) item.Name = item_key;
  }
  return {};
}

void SecureEnvironment::WarnIfNotPersistent() const {
  if (ring_->persistent()) return;
  std::string why = ring_->passed_over().empty() ? "" : " (" + ring_->passed_over() + ")";
  on_warning("Warning: secure environment " + Quoted(Name) + " is kept in the " +
             platform::secret::BackendName(ring_->backend()) +
             ", which is emptied at reboot: no persistent secret store is available" + why);
}

std::expected<std::vector<std::string>, std::string> SecureEnvironment::List() {
  if (auto initialised = Init(); !initialised) return std::unexpected(initialised.error());
  return ring_->Keys();
}

std::expected<void, std::string> SecureEnvironment::Save() {
  if (!ring_) {
    if (auto opened = Open(); !opened) return opened;
  }
  auto encoded = Encode();
  if (!encoded) {
    return std::unexpected("Failed to encode secure environment " + Quoted(Name) + ": " +
                           encoded.error());
  }
  // The kernel keyring would refuse the key with its own limit; say what that limit means here.
  if (ring_->backend() == platform::secret::Backend::kKernelKeyring &&
      encoded->size() > platform::secret::kKernelKeyMaxData) {
    return std::unexpected("Failed to save secure environment " + Quoted(Name) +
                           ": on the kernel keyring an environment holds at most 32,767 bytes in "
                           "all (names, descriptions, values and files, the values and files as "
                           "Base64), and this one would take " +
                           std::to_string(encoded->size()) + "; nothing was changed");
  }
  platform::secret::SecretItem item{
      .key = Name, .data = std::move(*encoded), .label = Name, .description = Desc};
  if (auto saved = ring_->Set(item); !saved) {
    return std::unexpected("Failed to save secure environment " + Quoted(Name) + ": " +
                           saved.error());
  }
  return {};
}

std::expected<void, std::string> SecureEnvironment::Open() {
  config_ = platform::secret::StoreSettings{.service_name = kServiceName, .allowed_backends = {}};
  auto store = opener_(config_);
  if (!store) return std::unexpected("Failed to open the secret store: " + store.error());
  ring_ = std::move(*store);
  return {};
}

std::expected<std::string, std::string> SecureEnvironment::Encode() const {
  ordered_json object;
  object["name"] = Name;
  object["desc"] = Desc;
  object["vars"] = EncodeItems(Vars);
  object["files"] = EncodeItems(Files);
  try {
    return object.dump();
  } catch (const json::type_error&) {
    return std::unexpected("a name, kind or description is not valid UTF-8");
  }
}

std::expected<void, std::string> SecureEnvironment::Decode(std::string_view text) {
  json object;
  try {
    object = json::parse(text);
  } catch (const json::parse_error& e) {
    // e.what() quotes the text around the fault, which is secret.
    return std::unexpected("not valid JSON (at byte " + std::to_string(e.byte) + ")");
  }
  if (!object.is_object()) return std::unexpected("not a JSON object");
  // Decoded into copies, so that a fault half-way leaves the record as it was.
  std::string name = Name;
  std::string desc = Desc;
  std::optional<SecureItems> vars = Vars;
  std::optional<SecureItems> files = Files;
  for (auto [member, target] :
       {std::pair<const char*, std::string*>{"name", &name}, {"desc", &desc}}) {
    if (auto decoded = DecodeText(object, member, *target); !decoded) return decoded;
  }
  if (auto decoded = DecodeItems(object, "vars", vars); !decoded) return decoded;
  if (auto decoded = DecodeItems(object, "files", files); !decoded) return decoded;
  Name = std::move(name);
  Desc = std::move(desc);
  Vars = std::move(vars);
  Files = std::move(files);
  return {};
}

}  // namespace qov::cmd::secenv
