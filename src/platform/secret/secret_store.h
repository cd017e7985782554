// The operating system's secret store: items addressed by a service name and a key, kept by the
// first back end that opens: the Secret Service over D-Bus (persistent), then the kernel's
// key-retention service (gone at reboot).
#ifndef QOV_PLATFORM_SECRET_SECRET_STORE_H_
#define QOV_PLATFORM_SECRET_SECRET_STORE_H_

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qov::platform::secret {

enum class Backend { kSecretService, kKernelKeyring };

// "Secret Service", "kernel keyring".
const char* BackendName(Backend backend);

struct StoreSettings {
  std::string service_name;
  // The back ends that may serve, in the store's order of preference; empty means all of them.
  std::vector<Backend> allowed_backends;
};

// Whether reading may ask the user to unlock a locked collection (a desktop prompt). Reads that
// only serve a display or a completion never do.
enum class Prompt { kAllowed, kNever };

struct SecretItem {
  std::string key;
  std::string data;
  std::string label;
  std::string description;
};

// An open store. Not copyable; dropping it closes it.
class SecretStore {
 public:
  SecretStore() = default;
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;
  virtual ~SecretStore() = default;

  virtual Backend backend() const = 0;
  // Whether the items outlive a reboot.
  bool persistent() const { return backend() == Backend::kSecretService; }

  // The keys of all items under the service name, in the store's order. Never prompts: the
  // keys are found by their attributes, which a locked collection shows too.
  virtual std::expected<std::vector<std::string>, std::string> Keys() = 0;
  // The item with the key, or nullopt when there is none. The kernel keyring keeps only key and
  // data: label and description come back empty from it. With Prompt::kNever an item in a
  // locked collection is an error.
  virtual std::expected<std::optional<SecretItem>, std::string> Get(const std::string& key,
                                                                    Prompt prompt) = 0;
  // Creates the item, or replaces every item with the same key (also ones other tools wrote
  // with other attributes).
  virtual std::expected<void, std::string> Set(const SecretItem& item) = 0;
  // Removes every item with the key; false when there was none.
  virtual std::expected<bool, std::string> Delete(const std::string& key) = 0;

  // Why the back ends preferred to this one did not open; empty when none was passed over.
  const std::string& passed_over() const { return passed_over_; }

 private:
  friend std::expected<std::unique_ptr<SecretStore>, std::string> Open(const StoreSettings&);
  std::string passed_over_;
};

// Opens the first allowed back end that works. The error names every back end tried and why it
// failed.
std::expected<std::unique_ptr<SecretStore>, std::string> Open(const StoreSettings& settings);

}  // namespace qov::platform::secret

#endif  // QOV_PLATFORM_SECRET_SECRET_STORE_H_
