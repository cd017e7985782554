#include "platform/secret/kernel_keyring.h"

#include <keyutils.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace qov::platform::secret {
namespace {

// Longest key description the kernel accepts.
constexpr std::size_t kMaxKeyName = 4095;

std::string KeyError(std::string_view op, int err) {
  return "kernel keyring: " + std::string(op) + ": " + std::strerror(err);
}

// A buffer handed out by keyctl_*_alloc.
struct Malloced {
  void* p = nullptr;
  ~Malloced() { std::free(p); }
};

// The name in a "type;uid;gid;perm;name" description of a "user" key; the name may itself hold
// ';'.
std::optional<std::string_view> UserKeyName(std::string_view description) {
  if (!description.starts_with("user;")) return std::nullopt;
  std::size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    pos = description.find(';', pos);
    if (pos == std::string_view::npos) return std::nullopt;
    ++pos;
  }
  return description.substr(pos);
}

class KernelKeyringStore : public SecretStore {
 public:
  explicit KernelKeyringStore(std::string service_name) : service_name_(std::move(service_name)) {}

  Backend backend() const override { return Backend::kKernelKeyring; }

  std::expected<std::vector<std::string>, std::string> Keys() override {
    std::vector<std::string> keys;
    auto ring = Ring(false);
    if (!ring) return std::unexpected(ring.error());
    if (*ring == 0) return keys;
    Malloced ids;
    long size = keyctl_read_alloc(*ring, &ids.p);
    if (size < 0) return std::unexpected(KeyError("read keyring", errno));
    auto* serials = static_cast<const key_serial_t*>(ids.p);
    for (std::size_t i = 0; i < static_cast<std::size_t>(size) / sizeof(key_serial_t); ++i) {
      Malloced description;
      if (keyctl_describe_alloc(serials[i], reinterpret_cast<char**>(&description.p)) < 0) {
        // Keys that expired or were revoked since the read are gone.
        if (errno == ENOKEY || errno == EKEYEXPIRED || errno == EKEYREVOKED) continue;
        return std::unexpected(KeyError("describe key", errno));
      }
      if (auto name = UserKeyName(static_cast<const char*>(description.p))) {
        keys.emplace_back(*name);
      }
    }
    return keys;
  }

  std::expected<std::optional<SecretItem>, std::string> Get(const std::string& key,
                                                            Prompt) override {
    auto id = Find(key);
    if (!id) return std::unexpected(id.error());
    if (*id == 0) return std::nullopt;
    Malloced payload;
    long size = keyctl_read_alloc(*id, &payload.p);
    if (size < 0) return std::unexpected(KeyError("read key", errno));
    SecretItem item;
    item.key = key;
    item.data.assign(static_cast<const char*>(payload.p), static_cast<std::size_t>(size));
    return item;
  }

  std::expected<void, std::string> Set(const SecretItem& item) override {
    if (item.key.empty() || item.key.size() > kMaxKeyName || item.key.find('\0') != item.key.npos) {
      return std::unexpected("kernel keyring: a key must be 1 to " + std::to_string(kMaxKeyName) +
                             " bytes without NUL bytes");
    }
    if (item.data.empty() || item.data.size() > kKernelKeyMaxData) {
      return std::unexpected("kernel keyring: an item holds 1 to " +
                             std::to_string(kKernelKeyMaxData) + " bytes, this one has " +
                             std::to_string(item.data.size()));
    }
    auto ring = Ring(true);
    if (!ring) return std::unexpected(ring.error());
    // Adding a key of the same type and name to the same keyring updates it in place.
    if (add_key("user", item.key.c_str(), item.data.data(), item.data.size(), *ring) < 0) {
      return std::unexpected(WriteError("add key", errno));
    }
    return {};
  }

  std::expected<bool, std::string> Delete(const std::string& key) override {
    auto id = Find(key);
    if (!id) return std::unexpected(id.error());
    if (*id == 0) return false;
    // Unlinked, so that the keyring stops listing it at once, and invalidated, so that the payload
    // is destroyed even where the key is linked elsewhere (the kernel collects it later).
    if (keyctl_unlink(*id, ring_) < 0) return std::unexpected(KeyError("remove key", errno));
    (void)keyctl_invalidate(*id);
    return true;
  }

  // The service's keyring; 0 when there is none and `create` is false. Looked up again until
  // found, since another process may create it meanwhile.
  std::expected<key_serial_t, std::string> Ring(bool create) {
    if (ring_ != 0) return ring_;
    long found = keyctl_search(KEY_SPEC_USER_KEYRING, "keyring", service_name_.c_str(), 0);
    if (found >= 0) return ring_ = static_cast<key_serial_t>(found);
    if (errno != ENOKEY) return std::unexpected(KeyError("search", errno));
    if (!create) return 0;
    // Only when there is none: adding a keyring where one of the name exists would replace it
    // with an empty one.
    key_serial_t made =
        add_key("keyring", service_name_.c_str(), nullptr, 0, KEY_SPEC_USER_KEYRING);
    if (made < 0) return std::unexpected(WriteError("create keyring", errno));
    return ring_ = made;
  }

 private:
  // The item's key; 0 when there is none.
  std::expected<key_serial_t, std::string> Find(const std::string& key) {
    auto ring = Ring(false);
    if (!ring) return std::unexpected(ring.error());
    if (*ring == 0) return 0;
    long id = keyctl_search(*ring, "user", key.c_str(), 0);
    if (id >= 0) return static_cast<key_serial_t>(id);
    if (errno == ENOKEY) return 0;
    return std::unexpected(KeyError("search", errno));
  }

  static std::string WriteError(std::string_view op, int err) {
    if (err == EDQUOT) {
      return "kernel keyring: " + std::string(op) +
             ": this user's key quota is used up (see /proc/sys/kernel/keys/maxbytes and "
             "maxkeys)";
    }
    return KeyError(op, err);
  }

  std::string service_name_;
  key_serial_t ring_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<SecretStore>, std::string> OpenKernelKeyring(
    const std::string& service_name) {
  if (keyctl_get_keyring_ID(KEY_SPEC_USER_KEYRING, 1) < 0) {
    return std::unexpected(KeyError("user keyring", errno));
  }
  // Keys grant their rights to the processes that possess them, that is, reach them from their
  // own keyrings. A session keyring that does not link the user keyring (containers, services,
  // a fresh session) possesses nothing, and even keys we created ourselves would be denied; so
  // this process links the user keyring into its own process keyring, which ends with it.
  if (keyctl_link(KEY_SPEC_USER_KEYRING, KEY_SPEC_PROCESS_KEYRING) < 0) {
    return std::unexpected(KeyError("link the user keyring", errno));
  }
  auto store = std::make_unique<KernelKeyringStore>(service_name);
  if (auto ring = store->Ring(false); !ring) return std::unexpected(ring.error());
  return store;
}

}  // namespace qov::platform::secret
