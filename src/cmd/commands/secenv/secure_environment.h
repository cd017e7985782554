// Secure environments: named sets of secret variables and files, each kept as one item of the
// secret store whose key is the environment's name and whose data is the environment as JSON.
#ifndef QOV_CMD_COMMANDS_SECENV_SECURE_ENVIRONMENT_H_
#define QOV_CMD_COMMANDS_SECENV_SECURE_ENVIRONMENT_H_

#include <compare>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret/secret_store.h"

namespace qov::cmd::secenv {

// The service name every secure environment is stored under.
inline constexpr char kServiceName[] = "QOVSecureEnv";

// The kind of a secure item, as free text.
struct ItemType {
  std::string value;
  auto operator<=>(const ItemType&) const = default;
};

struct SecureItem {
  std::string Name;
  ItemType Kind;
  std::string Desc;
  std::optional<std::string> Data;  // nullopt: no byte sequence at all

  bool operator==(const SecureItem&) const = default;
};

using SecureItems = std::map<std::string, SecureItem>;

// One environment, used by one command. Not copyable: it owns the open store.
class SecureEnvironment {
 public:
  using StoreOpener =
      std::function<std::expected<std::unique_ptr<platform::secret::SecretStore>, std::string>(
          const platform::secret::StoreSettings&)>;

  SecureEnvironment();
  // Opens the store through `opener` instead of platform::secret::Open.
  explicit SecureEnvironment(StoreOpener opener);
  SecureEnvironment(const SecureEnvironment&) = delete;
  SecureEnvironment& operator=(const SecureEnvironment&) = delete;

  std::string Name;
  std::string Desc;
  std::optional<SecureItems> Vars;  // nullopt: no map at all
  std::optional<SecureItems> Files;
  // Takes the warnings of the operations that go on regardless (a change made without the lock,
  // an environment kept where a reboot empties it); they are dropped until a command sets it.
  std::function<void(std::string_view)> on_warning = [](std::string_view) {};

  // Every operation that reaches the store returns its failure as the message a command ends
  // with, such as "Failed to save secure environment "dev": ...".

  // Opens the store once, then loads the stored environment of this name into the record, or
  // saves the record when none is stored.
  std::expected<void, std::string> Init();
  // Init(), then the keys of all items in the store: the names of all environments.
  std::expected<std::vector<std::string>, std::string> List();
  // Writes the record as the item of its name.
  std::expected<void, std::string> Save();

  // Opens the store and replaces the record with the stored environment of its name; false,
  // with the record left as it was, when none is stored. Never writes. With Prompt::kNever a
  // locked collection is not unlocked and reads as an error.
  std::expected<bool, std::string> Load(
      platform::secret::Prompt prompt = platform::secret::Prompt::kAllowed);
  // A change made safe against other qov processes changing the same store at the same time:
  // under a lock that every writing command of this user takes, the environment is read again
  // (or, when none is stored, the record stands as a new one), `change` is applied to it with
  // both maps present (empty where none was stored) and it is saved. `change` refuses with an
  // error, which is returned and nothing is saved. Other programs writing the item are not kept
  // out.
  using Change = std::function<std::expected<void, std::string>(SecureEnvironment&)>;
  std::expected<void, std::string> Update(const Change& change);
  // Removes the environment from the store (under the same lock); false when none was stored.
  std::expected<bool, std::string> Delete();

  // {"name":…,"desc":…,"vars":…,"files":…}, compact, maps in byte order of their names, data as
  // padded standard Base64. Fails on text that is not UTF-8.
  std::expected<std::string, std::string> Encode() const;
  // Replaces name and description, merges the maps (a null map drops the record's), ignores
  // members it does not know. Error texts never quote the data.
  std::expected<void, std::string> Decode(std::string_view json);

 private:
  // Fills the store settings and opens the store.
  std::expected<void, std::string> Open();
  // The stored item's data for Name; nullopt when there is none or it has no data.
  std::expected<std::optional<std::string>, std::string> ReadStored(
      platform::secret::Prompt prompt);
  // Decodes stored data into the record; the names inside are those the items are kept under.
  std::expected<void, std::string> DecodeStored(std::string_view data);
  // Warns, once the environment is first written there, that the store forgets it at reboot.
  void WarnIfNotPersistent() const;

  platform::secret::StoreSettings config_;
  std::unique_ptr<platform::secret::SecretStore> ring_;
  StoreOpener opener_;
};

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_SECURE_ENVIRONMENT_H_
