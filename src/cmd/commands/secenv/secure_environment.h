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

  // Opens the store once, then loads the stored environment of this name into the record, or
  // saves the record when none is stored. Failures end the program.
  void Init();
  // Init(), then the keys of all items in the store: the names of all environments.
  std::expected<std::vector<std::string>, std::string> List();
  // Writes the record as the item of its name. Failures end the program.
  void Save();

  // {"name":…,"desc":…,"vars":…,"files":…}, compact, maps in byte order of their names, data as
  // padded standard Base64. Fails on text that is not UTF-8.
  std::expected<std::string, std::string> Encode() const;
  // Replaces name and description, merges the maps (a null map drops the record's), ignores
  // members it does not know. Error texts never quote the data.
  std::expected<void, std::string> Decode(std::string_view json);

 private:
  // Fills the store settings and opens the store. Failures end the program.
  void Open();

  platform::secret::StoreSettings config_;
  std::unique_ptr<platform::secret::SecretStore> ring_;
  StoreOpener opener_;
};

}  // namespace qov::cmd::secenv

#endif  // QOV_CMD_COMMANDS_SECENV_SECURE_ENVIRONMENT_H_
