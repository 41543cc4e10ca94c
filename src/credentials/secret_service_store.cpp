/*
 * Keeps provider keys in the desktop keyring through blocking libsecret calls. Reading and erasing
 * both begin with `search`, which collects the matching items and asks for locked ones to be
 * opened, and then walk the returned list; writing goes straight to the default collection. All
 * three name an entry by the same schema and attribute pair, so changing either would leave stored
 * keys unfound. Errors reported by libsecret pass through `store_error`, which separates a refusal
 * by the keyring from a service that cannot be reached.
 */
#include "credentials/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <optional>

#include "platform/gobject_ptr.hpp"
#include "platform/utf8.hpp"

namespace zirvanta::credentials {

namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;

// Built on the first call and kept for the rest of the program, so the returned pointer stays
// valid.
const SecretSchema* key_schema() {
  static const SecretSchema schema = [] {
    // The zeroed remainder matters: libsecret reads the attributes up to the first null name, so
    // the unused slots end the list.
    SecretSchema s{};
    s.name = "com.tessik.Zirvanta.ApiKey";
    // Entries are found by their two attributes alone, whoever wrote them.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"username", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The table copies nothing and has no destroy functions. It borrows the characters of `provider`,
// which must therefore outlive it.
Attributes entry_attributes(const std::string& provider) {
  Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(kCredentialService));
  g_hash_table_insert(attributes.get(), const_cast<char*>("username"), const_cast<char*>(provider.c_str()));
  return attributes;
}

// Owns the list and one reference to each item in it. A copy would release both twice, so copying
// is deleted; a null list is an empty one and frees nothing.
struct ItemList {
  GList* items = nullptr;
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The keyring's own refusals (locked, no such object, a dismissed prompt) against a bus or
// service that cannot be reached at all.
CredentialError store_error(GErrorPtr error) {
  if (!error) return platform_error("the keyring gave no reason");
  // A cancelled operation arrives in the GIO error domain, so it needs its own test beside
  // libsecret's domain to count as a refusal.
  const bool keyring_refused = error->domain == SECRET_ERROR || g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
  // Removes the prefix GDBus puts before a remote message: "GDBus.Error:a.b.C: gone" becomes
  // "gone".
  g_dbus_error_strip_remote_error(error.get());
  std::string detail = error->message ? error->message : "";
  return keyring_refused ? platform_error(detail) : no_access_error(detail);
}

CredentialError locked_error() { return platform_error("the keyring holding the key is locked"); }

class SecretServiceStore : public LimitedCredentialStore {
 protected:
  // The first unlocked item with a value decides the answer. A locked one is passed over and
  // remembered: a locked item followed by an open one gives the open one's key, a locked item
  // alone gives the locked error.
  CredentialResult<std::string> read(const std::string& provider) override {
    ItemList found;
    if (auto failed = search(provider, SECRET_SEARCH_LOAD_SECRETS, found)) return *failed;
    if (!found.items) return no_entry_error();
    bool locked = false;
    for (GList* node = found.items; node; node = node->next) {
      auto* item = static_cast<SecretItem*>(node->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      SecretValuePtr value(secret_item_get_secret(item));
      // The search already asked for the secrets, so this second load serves an item that came
      // back without one.
      if (!value) {
        GError* raw = nullptr;
        if (!secret_item_load_secret_sync(item, nullptr, &raw)) return store_error(GErrorPtr(raw));
        value.reset(secret_item_get_secret(item));
      }
      if (!value) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      // Built from the reported length, so a zero byte inside the secret does not cut it short.
      std::string secret(bytes ? bytes : "", bytes ? length : 0);
      if (!platform::is_utf8(secret)) return bad_encoding_error();
      return secret;
    }
    return locked ? locked_error() : platform_error("the keyring gave no secret");
  }

  CredentialResult<Done> write(const std::string& provider, const std::string& secret) override {
    Attributes attributes = entry_attributes(provider);
    SecretValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = entry_target(provider);  // the label never holds the key
    GError* raw = nullptr;
    // An item in the collection with the same attributes is updated, so saving a key again
    // replaces the old one.
    if (!secret_password_storev_binary_sync(key_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                            value.get(), nullptr, &raw)) {
      return store_error(GErrorPtr(raw));
    }
    return Done{};
  }

  CredentialResult<Done> erase(const std::string& provider) override {
    ItemList found;
    if (auto failed = search(provider, SECRET_SEARCH_NONE, found)) return *failed;
    if (!found.items) return no_entry_error();
    // A locked item that stays locked is a failure, never "no entry": the key would outlive it.
    for (GList* node = found.items; node; node = node->next) {
      // Checked for the whole list before the first deletion: with one open and one locked item,
      // nothing is removed.
      if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) return locked_error();
    }
    // Every match has to go, since a remaining duplicate would be found by the next read.
    for (GList* node = found.items; node; node = node->next) {
      GError* raw = nullptr;
      if (!secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, &raw)) {
        return store_error(GErrorPtr(raw));
      }
    }
    return Done{};
  }

 private:
  // Every item of `provider`, locked ones included; the keyring is asked to unlock those first.
  std::optional<CredentialError> search(const std::string& provider, SecretSearchFlags extra, ItemList& found) {
    GError* raw = nullptr;
    GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    if (!service) return store_error(GErrorPtr(raw));
    Attributes attributes = entry_attributes(provider);
    // Without SECRET_SEARCH_ALL the service returns at most one match, and duplicates would go
    // unnoticed.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | extra);
    found.items = secret_service_search_sync(service.get(), key_schema(), attributes.get(), flags, nullptr, &raw);
    // The error decides, not the list: a search that finds nothing also returns null, and callers
    // report that as a missing entry.
    if (raw) return store_error(GErrorPtr(raw));
    return std::nullopt;
  }
};

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace zirvanta::credentials
