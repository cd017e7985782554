#include "platform/secret/secret_service.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shared_library.h"

namespace qov::platform::secret {
namespace {

// The libsecret and GLib functions this back end calls, resolved once from the loaded library
// (GLib's come from its dependencies).
struct LibSecret {
  decltype(&secret_service_get_sync) service_get_sync;
  decltype(&secret_password_store_sync) password_store_sync;
  decltype(&secret_password_search_sync) password_search_sync;
  decltype(&secret_password_clear_sync) password_clear_sync;
  decltype(&secret_item_delete_sync) item_delete_sync;
  decltype(&secret_retrievable_get_attributes) retrievable_get_attributes;
  decltype(&secret_retrievable_get_label) retrievable_get_label;
  decltype(&secret_retrievable_retrieve_secret_sync) retrievable_retrieve_secret_sync;
  decltype(&secret_value_get) value_get;
  decltype(&secret_value_unref) value_unref;
  decltype(&g_hash_table_lookup) hash_table_lookup;
  decltype(&g_hash_table_unref) hash_table_unref;
  decltype(&g_hash_table_size) hash_table_size;
  decltype(&g_list_free_full) list_free_full;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_free) error_free;
  decltype(&g_free) free;
  decltype(&g_utf8_validate) utf8_validate;
};

std::expected<LibSecret, std::string> LoadLibSecret(const char* library) {
  auto handle = SharedLibrary::Open(library);
  if (!handle) {
    return std::unexpected("Secret Service support needs libsecret-1-0: " + handle.error());
  }
  LibSecret lib{};
  handle->Resolve("secret_service_get_sync", lib.service_get_sync);
  handle->Resolve("secret_password_store_sync", lib.password_store_sync);
  handle->Resolve("secret_password_search_sync", lib.password_search_sync);
  handle->Resolve("secret_password_clear_sync", lib.password_clear_sync);
  handle->Resolve("secret_item_delete_sync", lib.item_delete_sync);
  handle->Resolve("secret_retrievable_get_attributes", lib.retrievable_get_attributes);
  handle->Resolve("secret_retrievable_get_label", lib.retrievable_get_label);
  handle->Resolve("secret_retrievable_retrieve_secret_sync", lib.retrievable_retrieve_secret_sync);
  handle->Resolve("secret_value_get", lib.value_get);
  handle->Resolve("secret_value_unref", lib.value_unref);
  handle->Resolve("g_hash_table_lookup", lib.hash_table_lookup);
  handle->Resolve("g_hash_table_unref", lib.hash_table_unref);
  handle->Resolve("g_hash_table_size", lib.hash_table_size);
  handle->Resolve("g_list_free_full", lib.list_free_full);
  handle->Resolve("g_object_unref", lib.object_unref);
  handle->Resolve("g_error_free", lib.error_free);
  handle->Resolve("g_free", lib.free);
  handle->Resolve("g_utf8_validate", lib.utf8_validate);
  if (!handle->missing().empty()) {
    return std::unexpected(std::string("Secret Service support needs libsecret-1-0 0.19 or "
                                       "newer: ") +
                           library + " lacks " + handle->missing());
  }
  return lib;
}

bool HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // Without the variable, the bus is looked for at its standard place.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st;
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

const std::expected<LibSecret, std::string>& DefaultLibSecret() {
  static const std::expected<LibSecret, std::string> lib = LoadLibSecret(kLibSecretSoname);
  return lib;
}

// The search matches on "service" and "key" only, so items written by other tools with those
// attributes (secret-tool) are found too.
const SecretSchema kSchema = {
    .name = "org.qov.Secret",
    .flags = SECRET_SCHEMA_DONT_MATCH_NAME,
    .attributes = {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {"description", SECRET_SCHEMA_ATTRIBUTE_STRING},
                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    .reserved = 0,
    .reserved1 = nullptr,
    .reserved2 = nullptr,
    .reserved3 = nullptr,
    .reserved4 = nullptr,
    .reserved5 = nullptr,
    .reserved6 = nullptr,
    .reserved7 = nullptr,
};

// Owns the GList of SecretRetrievable a search returns.
class Found {
 public:
  Found(const LibSecret& lib, GList* list) : lib_(lib), list_(list) {}
  Found(const Found&) = delete;
  Found& operator=(const Found&) = delete;
  ~Found() {
    if (list_ != nullptr) lib_.list_free_full(list_, lib_.object_unref);
  }
  GList* get() const { return list_; }

 private:
  const LibSecret& lib_;
  GList* list_;
};

class SecretServiceStore : public SecretStore {
 public:
  SecretServiceStore(LibSecret lib, SecretService* service, std::string service_name)
      : lib_(lib), service_(service), service_name_(std::move(service_name)) {}
  ~SecretServiceStore() override { lib_.object_unref(service_); }

  Backend backend() const override { return Backend::kSecretService; }

  std::expected<std::vector<std::string>, std::string> Keys() override {
    GError* error = nullptr;
    Found found(lib_, lib_.password_search_sync(&kSchema, SECRET_SEARCH_ALL, nullptr, &error,
                                                "service", service_name_.c_str(), nullptr));
    if (error != nullptr) return std::unexpected(TakeError(error, "search"));
    std::vector<std::string> keys;
    for (GList* l = found.get(); l != nullptr; l = l->next) {
      if (auto key = Attribute(l->data, "key")) keys.push_back(std::move(*key));
    }
    return keys;
  }

  std::expected<std::optional<SecretItem>, std::string> Get(const std::string& key,
                                                            Prompt prompt) override {
    if (auto bad = CheckText("key", key)) return std::unexpected(*bad);
    GError* error = nullptr;
    // Without SECRET_SEARCH_UNLOCK a locked item is found, but its secret stays out of reach.
    int flags = SECRET_SEARCH_LOAD_SECRETS;
    if (prompt == Prompt::kAllowed) flags |= SECRET_SEARCH_UNLOCK;
    Found found(lib_, lib_.password_search_sync(&kSchema, static_cast<SecretSearchFlags>(flags),
                                                nullptr, &error, "service", service_name_.c_str(),
                                                "key", key.c_str(), nullptr));
    if (error != nullptr) return std::unexpected(TakeError(error, "search"));
    if (found.get() == nullptr) return std::nullopt;

    auto* retrievable = static_cast<SecretRetrievable*>(found.get()->data);
    SecretValue* value = lib_.retrievable_retrieve_secret_sync(retrievable, nullptr, &error);
    if (error != nullptr) return std::unexpected(TakeError(error, "read"));
    SecretItem item;
    item.key = key;
    if (value != nullptr) {
      gsize length = 0;
      const gchar* bytes = lib_.value_get(value, &length);
      item.data.assign(bytes, length);
      lib_.value_unref(value);
    }
    gchar* label = lib_.retrievable_get_label(retrievable);
    if (label != nullptr) {
      item.label = label;
      lib_.free(label);
    }
    item.description = Attribute(retrievable, "description").value_or("");
    return item;
  }

  std::expected<void, std::string> Set(const SecretItem& item) override {
    for (auto [what, text] : {std::pair<const char*, const std::string&>{"key", item.key},
                              {"data", item.data},
                              {"label", item.label},
                              {"description", item.description}}) {
      if (auto bad = CheckText(what, text)) return std::unexpected(*bad);
    }
    // Storing replaces only an item whose attributes are all equal; other items of the key (another
    // description, or none, as other tools write them) are removed once the new one is safely
    // written.
    GError* error = nullptr;
    Found found(lib_,
                lib_.password_search_sync(&kSchema, SECRET_SEARCH_ALL, nullptr, &error, "service",
                                          service_name_.c_str(), "key", item.key.c_str(), nullptr));
    if (error != nullptr) return std::unexpected(TakeError(error, "search"));
    lib_.password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, item.label.c_str(),
                             item.data.c_str(), nullptr, &error, "service", service_name_.c_str(),
                             "key", item.key.c_str(), "description", item.description.c_str(),
                             nullptr);
    if (error != nullptr) return std::unexpected(TakeError(error, "store"));
    for (GList* l = found.get(); l != nullptr; l = l->next) {
      if (WrittenAs(l->data, item)) continue;
      lib_.item_delete_sync(static_cast<::SecretItem*>(l->data), nullptr, &error);
      if (error != nullptr) return std::unexpected(TakeError(error, "remove the older copy"));
    }
    return {};
  }

  std::expected<bool, std::string> Delete(const std::string& key) override {
    if (auto bad = CheckText("key", key)) return std::unexpected(*bad);
    GError* error = nullptr;
    gboolean removed = lib_.password_clear_sync(&kSchema, nullptr, &error, "service",
                                                service_name_.c_str(), "key", key.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(TakeError(error, "remove"));
    return removed != FALSE;
  }

 private:
  std::string TakeError(GError*& error, std::string_view op) {
    std::string message = "Secret Service: " + std::string(op) + ": " + error->message;
    lib_.error_free(error);
    error = nullptr;
    return message;
  }

  std::optional<std::string> Attribute(gpointer retrievable, const char* name) {
    GHashTable* attributes =
        lib_.retrievable_get_attributes(static_cast<SecretRetrievable*>(retrievable));
    if (attributes == nullptr) return std::nullopt;
    std::optional<std::string> value;
    if (auto* text = static_cast<const char*>(lib_.hash_table_lookup(attributes, name))) {
      value = text;
    }
    lib_.hash_table_unref(attributes);
    return value;
  }

  // Whether the found item has exactly the attributes `item` is stored with, so that storing
  // replaced it in place.
  bool WrittenAs(gpointer retrievable, const SecretItem& item) {
    GHashTable* attributes =
        lib_.retrievable_get_attributes(static_cast<SecretRetrievable*>(retrievable));
    if (attributes == nullptr) return false;
    const std::pair<const char*, const char*> expected[] = {
        {"service", service_name_.c_str()},
        {"key", item.key.c_str()},
        {"description", item.description.c_str()},
        {"xdg:schema", kSchema.name}};
    bool same = lib_.hash_table_size(attributes) == std::size(expected);
    for (auto [name, value] : expected) {
      auto* text = static_cast<const char*>(lib_.hash_table_lookup(attributes, name));
      same = same && text != nullptr && std::string_view(text) == value;
    }
    lib_.hash_table_unref(attributes);
    return same;
  }

  // D-Bus carries only UTF-8 text, and libsecret takes C strings.
  std::optional<std::string> CheckText(const char* what, const std::string& text) {
    if (text.empty() ||
        lib_.utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      return std::nullopt;
    }
    return std::string("Secret Service: the ") + what +
           " is not UTF-8 text without NUL bytes, which the Secret Service cannot keep";
  }

  LibSecret lib_;
  SecretService* service_;
  std::string service_name_;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// GIO keeps a few bytes of every D-Bus object that libsecret's synchronous calls create
// (allocated under g_async_initable_new_valist_async) beyond the call's own main loop; they are
// not ours to free, and would fail every sanitizer run that touches the Secret Service. GLib is
// built without frame pointers, so only the slow unwinder sees that frame; the suppression then
// stays this narrow, and leaks of our own through GLib are still reported. That frame is the
// fifth from the allocation: the unwinder stops at eight frames instead of thirty, which takes an
// eighth off a run that reaches the Secret Service (its D-Bus threads allocate at every message);
// reports then show eight frames of where memory was allocated and freed. The list of
// suppressions used is not printed: it would land in the program's stderr.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=8:print_suppressions=0";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:g_async_initable_new_valist_async\n";
}
#endif

std::expected<std::unique_ptr<SecretStore>, std::string> OpenSecretService(
    const std::string& service_name, const char* library) {
  // Without a session bus there is no Secret Service to reach. Finding that out costs a getenv
  // and a stat, where asking libsecret would load GLib first, on every run that looks.
  if (!HasSessionBus()) {
    return std::unexpected(
        std::string("Secret Service: no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
  }
  const std::expected<LibSecret, std::string> lib =
      std::string_view(library) == kLibSecretSoname ? DefaultLibSecret() : LoadLibSecret(library);
  if (!lib) return std::unexpected(lib.error());
  GError* error = nullptr;
  SecretService* service = lib->service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error != nullptr) {
    std::string message = std::string("Secret Service: ") + error->message;
    lib->error_free(error);
    return std::unexpected(message);
  }
  return std::make_unique<SecretServiceStore>(*lib, service, service_name);
}

}  // namespace qov::platform::secret
