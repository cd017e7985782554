#include "platform/secret/kernel_keyring.h"

#include <keyutils.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shared_library.h"

namespace qov::platform::secret {
namespace {

// The functions of libkeyutils this store calls, opened on first use: it is LGPL, so it is
// loaded as Debian ships it rather than built into the program.
struct LibKeyutils {
  decltype(&add_key) add;
  decltype(&keyctl_search) search;
  decltype(&keyctl_read_alloc) read_alloc;
  decltype(&keyctl_describe_alloc) describe_alloc;
  decltype(&keyctl_link) link;
  decltype(&keyctl_unlink) unlink;
  decltype(&keyctl_invalidate) invalidate;
  decltype(&keyctl_get_keyring_ID) get_keyring_id;
};

std::expected<LibKeyutils, std::string> LoadLibKeyutils(const char* library) {
  auto handle = SharedLibrary::Open(library);
  if (!handle)
    return std::unexpected("kernel keyring support needs libkeyutils1: " + handle.error());
  LibKeyutils lib{};
  handle->Resolve("add_key", lib.add);
  handle->Resolve("keyctl_search", lib.search);
  handle->Resolve("keyctl_read_alloc", lib.read_alloc);
  handle->Resolve("keyctl_describe_alloc", lib.describe_alloc);
  handle->Resolve("keyctl_link", lib.link);
  handle->Resolve("keyctl_unlink", lib.unlink);
  handle->Resolve("keyctl_invalidate", lib.invalidate);
  handle->Resolve("keyctl_get_keyring_ID", lib.get_keyring_id);
  if (!handle->missing().empty()) {
    return std::unexpected(
        std::string("kernel keyring support needs libkeyutils1 1.5.9 or newer: ") + library +
        " lacks " + handle->missing());
  }
  return lib;
}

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
  KernelKeyringStore(const LibKeyutils& lib, std::string service_name)
      : lib_(lib), service_name_(std::move(service_name)) {}

  Backend backend() const override { return Backend::kKernelKeyring; }

  std::expected<std::vector<std::string>, std::string> Keys() override {
    std::vector<std::string> keys;
    auto ring = Ring(false);
    if (!ring) return std::unexpected(ring.error());
    if (*ring == 0) return keys;
    Malloced ids;
    long size = lib_.read_alloc(*ring, &ids.p);
    if (size < 0) return std::unexpected(KeyError("read keyring", errno));
    auto* serials = static_cast<const key_serial_t*>(ids.p);
    for (std::size_t i = 0; i < static_cast<std::size_t>(size) / sizeof(key_serial_t); ++i) {
      Malloced description;
      if (lib_.describe_alloc(serials[i], reinterpret_cast<char**>(&description.p)) < 0) {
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
    long size = lib_.read_alloc(*id, &payload.p);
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
    if (lib_.add("user", item.key.c_str(), item.data.data(), item.data.size(), *ring) < 0) {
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
    if (lib_.unlink(*id, ring_) < 0) return std::unexpected(KeyError("remove key", errno));
    (void)lib_.invalidate(*id);
    return true;
  }

  // The service's keyring; 0 when there is none and `create` is false. Looked up again until
  // found, since another process may create it meanwhile.
  std::expected<key_serial_t, std::string> Ring(bool create) {
    if (ring_ != 0) return ring_;
    long found = lib_.search(KEY_SPEC_USER_KEYRING, "keyring", service_name_.c_str(), 0);
    if (found >= 0) return ring_ = static_cast<key_serial_t>(found);
    if (errno != ENOKEY) return std::unexpected(KeyError("search", errno));
    if (!create) return 0;
    // Only when there is none: adding a keyring where one of the name exists would replace it
    // with an empty one.
    key_serial_t made =
        lib_.add("keyring", service_name_.c_str(), nullptr, 0, KEY_SPEC_USER_KEYRING);
    if (made < 0) return std::unexpected(WriteError("create keyring", errno));
    return ring_ = made;
  }

 private:
  // The item's key; 0 when there is none.
  std::expected<key_serial_t, std::string> Find(const std::string& key) {
    auto ring = Ring(false);
    if (!ring) return std::unexpected(ring.error());
    if (*ring == 0) return 0;
    long id = lib_.search(*ring, "user", key.c_str(), 0);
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

  LibKeyutils lib_;
  std::string service_name_;
  key_serial_t ring_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<SecretStore>, std::string> OpenKernelKeyring(
    const std::string& service_name, const char* library) {
  // Loaded once per run; a store copies the table, since the library is never closed.
  static const std::expected<LibKeyutils, std::string> default_lib =
      LoadLibKeyutils(kLibKeyutilsSoname);
  const auto loaded =
      std::string_view(library) == kLibKeyutilsSoname ? default_lib : LoadLibKeyutils(library);
  if (!loaded) return std::unexpected(loaded.error());
  const LibKeyutils& lib = *loaded;
  if (lib.get_keyring_id(KEY_SPEC_USER_KEYRING, 1) < 0) {
    return std::unexpected(KeyError("user keyring", errno));
  }
  // Keys grant their rights to the processes that possess them, that is, reach them from their
  // own keyrings. A session keyring that does not link the user keyring (containers, services,
  // a fresh session) possesses nothing, and even keys we created ourselves would be denied; so
  // this process links the user keyring into its own process keyring, which ends with it.
  if (lib.link(KEY_SPEC_USER_KEYRING, KEY_SPEC_PROCESS_KEYRING) < 0) {
    return std::unexpected(KeyError("link the user keyring", errno));
  }
  auto store = std::make_unique<KernelKeyringStore>(lib, service_name);
  if (auto ring = store->Ring(false); !ring) return std::unexpected(ring.error());
  return store;
}

}  // namespace qov::platform::secret
