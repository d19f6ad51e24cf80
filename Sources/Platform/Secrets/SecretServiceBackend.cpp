#include "Platform/Secrets/SecretServiceBackend.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#ifdef FENRO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace morvane::platform {

#ifdef FENRO_HAVE_LIBSECRET
namespace {

const SecretSchema* itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.morvane.fenro.Secret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The session bus address, without ever letting GLib autolaunch a bus.
std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        const auto socket = std::filesystem::path(runtime) / "bus";
        if (std::filesystem::exists(socket, ec)) return "unix:path=" + socket.string();
    }
    return {};
}

struct ErrorHolder {
    GError* error = nullptr;
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    ~ErrorHolder() { if (error) g_error_free(error); }
    GError** out() { return &error; }
};

SecretStatus statusOf(const GError* error) {
    if (!error) return SecretStatus::notAvailable;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED) return SecretStatus::interactionNotAllowed;
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT) return SecretStatus::itemNotFound;
    }
    return SecretStatus::notAvailable;
}

// Releases a list of items from a search.
struct ItemList {
    GList* list = nullptr;
    ItemList() = default;
    ItemList(ItemList&& other) noexcept : list(std::exchange(other.list, nullptr)) {}
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ItemList& operator=(ItemList&&) = delete;
    ~ItemList() { g_list_free_full(list, g_object_unref); }
    // libsecret's item type; the unqualified name is our own item name.
    ::SecretItem* first() const { return list ? static_cast<::SecretItem*>(list->data) : nullptr; }
};

struct Attributes {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    Attributes(std::string_view service, std::string_view account) {
        g_hash_table_insert(table, g_strdup("service"), g_strndup(service.data(), service.size()));
        g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
    }
    ~Attributes() { g_hash_table_unref(table); }
};

bool probeBus(const std::string& address, int timeoutMs) {
    ErrorHolder error;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out());
    if (!connection) return false;
    auto call = [&](const char* method, GVariant* args, const char* replyType) {
        ErrorHolder callError;
        return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(replyType),
                                           G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, callError.out());
    };
    bool reachable = false;
    if (GVariant* owned = call("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), "(b)")) {
        gboolean has = FALSE;
        g_variant_get(owned, "(b)", &has);
        reachable = has;
        g_variant_unref(owned);
    }
    if (!reachable) {
        if (GVariant* names = call("ListActivatableNames", nullptr, "(as)")) {
            GVariantIter* iter = nullptr;
            const gchar* name = nullptr;
            g_variant_get(names, "(as)", &iter);
            while (g_variant_iter_loop(iter, "&s", &name)) {
                if (std::string_view(name) == "org.freedesktop.secrets") reachable = true;
            }
            g_variant_iter_free(iter);
            g_variant_unref(names);
        }
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return reachable;
}

} // namespace

struct SecretServiceBackend::Impl {
    Options options;
    std::once_flag probed;
    SecretService* service = nullptr; // set once by the probe, then read only

    int timeoutMs() const { return static_cast<int>(options.timeoutSeconds * 1000.0); }

    SecretService* connected() {
        std::call_once(probed, [this] {
            const std::string address = sessionBusAddress();
            if (address.empty() || !probeBus(address, timeoutMs())) return;
            ErrorHolder error;
            service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out());
            if (service) g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), timeoutMs());
        });
        return service;
    }

    // The first matching item; never unlocks anything.
    std::expected<ItemList, SecretStatus> search(SecretService* s, std::string_view svc, std::string_view account) {
        Attributes attributes(svc, account);
        ErrorHolder error;
        ItemList items;
        items.list = secret_service_search_sync(s, itemSchema(), attributes.table, SECRET_SEARCH_NONE, nullptr,
                                                error.out());
        if (error.error) return std::unexpected(statusOf(error.error));
        for (GList* node = items.list; node; node = node->next)
            g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(node->data), timeoutMs());
        return items;
    }

    ~Impl() {
        if (service) g_object_unref(service);
    }
};

SecretServiceBackend::SecretServiceBackend() : SecretServiceBackend(Options{}) {}
SecretServiceBackend::SecretServiceBackend(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}
SecretServiceBackend::~SecretServiceBackend() = default;

bool SecretServiceBackend::isReachable() { return impl_->connected() != nullptr; }

std::expected<SecretBytes, SecretStatus> SecretServiceBackend::read(std::string_view service, std::string_view account) {
    SecretService* s = impl_->connected();
    if (!s) return std::unexpected(SecretStatus::notAvailable);
    auto items = impl_->search(s, service, account);
    if (!items) return std::unexpected(items.error());
    ::SecretItem* item = items->first();
    if (!item) return std::unexpected(SecretStatus::itemNotFound);
    if (secret_item_get_locked(item)) return std::unexpected(SecretStatus::interactionNotAllowed);
    ErrorHolder error;
    if (!secret_item_load_secret_sync(item, nullptr, error.out())) return std::unexpected(statusOf(error.error));
    SecretValue* value = secret_item_get_secret(item);
    if (!value) return std::unexpected(SecretStatus::interactionNotAllowed);
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    SecretBytes bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
    secret_value_unref(value);
    return bytes;
}

SecretStatus SecretServiceBackend::write(const SecretBytes& bytes, std::string_view service, std::string_view account) {
    SecretService* s = impl_->connected();
    if (!s) return SecretStatus::notAvailable;
    auto items = impl_->search(s, service, account);
    if (!items) return items.error();
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(bytes.data()),
                                          static_cast<gssize>(bytes.size()), "application/octet-stream");
    struct ValueRelease {
        SecretValue* v;
        ~ValueRelease() { secret_value_unref(v); }
    } release{value};
    ErrorHolder error;
    if (::SecretItem* item = items->first()) {
        if (secret_item_get_locked(item)) return SecretStatus::interactionNotAllowed;
        return secret_item_set_secret_sync(item, value, nullptr, error.out()) ? SecretStatus::success
                                                                               : statusOf(error.error);
    }
    // New items go to the default collection, else the login one. Without either a collection would
    // have to be created, which prompts: refuse instead.
    SecretCollection* collection = nullptr;
    for (const char* alias : {SECRET_COLLECTION_DEFAULT, "login"}) {
        collection = secret_collection_for_alias_sync(s, alias, SECRET_COLLECTION_NONE, nullptr, error.out());
        if (collection || error.error) break;
    }
    if (!collection) return error.error ? statusOf(error.error) : SecretStatus::notAvailable;
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(collection), impl_->timeoutMs());
    SecretStatus status = SecretStatus::success;
    if (secret_collection_get_locked(collection)) {
        status = SecretStatus::interactionNotAllowed;
    } else {
        Attributes attributes(service, account);
        const std::string label =
            impl_->options.itemLabelPrefix + " " + std::string(service) + " (" + std::string(account) + ")";
        ::SecretItem* created = secret_item_create_sync(collection, itemSchema(), attributes.table, label.c_str(), value,
                                                      SECRET_ITEM_CREATE_NONE, nullptr, error.out());
        if (created) g_object_unref(created);
        else status = statusOf(error.error);
    }
    g_object_unref(collection);
    return status;
}

SecretStatus SecretServiceBackend::remove(std::string_view service, std::string_view account) {
    SecretService* s = impl_->connected();
    if (!s) return SecretStatus::notAvailable;
    auto items = impl_->search(s, service, account);
    if (!items) return items.error();
    ::SecretItem* item = items->first();
    if (!item) return SecretStatus::success;
    if (secret_item_get_locked(item)) return SecretStatus::interactionNotAllowed;
    ErrorHolder error;
    if (secret_item_delete_sync(item, nullptr, error.out())) return SecretStatus::success;
    const SecretStatus status = statusOf(error.error);
    return status == SecretStatus::itemNotFound ? SecretStatus::success : status;
}

#else // no libsecret in this build: there is no Secret Service to reach.

struct SecretServiceBackend::Impl {
    Options options;
};
SecretServiceBackend::SecretServiceBackend() : SecretServiceBackend(Options{}) {}
SecretServiceBackend::SecretServiceBackend(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}
SecretServiceBackend::~SecretServiceBackend() = default;
bool SecretServiceBackend::isReachable() { return false; }
std::expected<SecretBytes, SecretStatus> SecretServiceBackend::read(std::string_view, std::string_view) {
    return std::unexpected(SecretStatus::notAvailable);
}
SecretStatus SecretServiceBackend::write(const SecretBytes&, std::string_view, std::string_view) {
    return SecretStatus::notAvailable;
}
SecretStatus SecretServiceBackend::remove(std::string_view, std::string_view) { return SecretStatus::notAvailable; }

#endif

} // namespace morvane::platform
