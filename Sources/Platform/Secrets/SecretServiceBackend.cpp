#include "Platform/Secrets/SecretServiceBackend.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#ifdef FENRO_HAVE_LIBSECRET
#include "Platform/OnDemand/SecretOnDemand.hpp"

#include <systemd/sd-bus.h>

#include "Platform/Logind/LogindBus.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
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
    ~ItemList() { g_list_free_full(list, FENRO_SECRET_GOBJECT_FUNCTION(g_object_unref)); }
    // libsecret's item type; the unqualified name is our own item name.
    ::SecretItem* first() const { return list ? static_cast<::SecretItem*>(list->data) : nullptr; }
};

struct Attributes {
    GHashTable* table = g_hash_table_new_full(FENRO_SECRET_GLIB_FUNCTION(g_str_hash), FENRO_SECRET_GLIB_FUNCTION(g_str_equal),
                                              FENRO_SECRET_GLIB_FUNCTION(g_free), FENRO_SECRET_GLIB_FUNCTION(g_free));
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    Attributes(std::string_view service, std::string_view account) {
        g_hash_table_insert(table, g_strdup("service"), g_strndup(service.data(), service.size()));
        g_hash_table_insert(table, g_strdup("account"), g_strndup(account.data(), account.size()));
    }
    ~Attributes() { g_hash_table_unref(table); }
};

using logind::Bus;
using logind::Message;

// The bus's answer to one of its own methods with a single string argument (or none).
Message askBus(sd_bus* bus, const char* method, const char* name, std::chrono::microseconds timeout) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method) < 0) {
        return nullptr;
    }
    const Message request(raw);
    // Asking must not start anything.
    if (sd_bus_message_set_auto_start(raw, 0) < 0 || (name && sd_bus_message_append(raw, "s", name) < 0)) return nullptr;
    return logind::callWithReply(bus, raw, timeout);
}

// Whether the session bus has a Secret Service running or able to start. Asked over sd-bus, which
// the session notices open anyway, so that a start maps no GLib object or D-Bus layer for it.
bool probeBus(const std::string& address, std::chrono::microseconds timeout, logind::RecentSilence recent) {
    constexpr const char* secrets = "org.freedesktop.secrets";
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return false;
    const Bus bus(raw);
    // The time-out bounds the greeting too, not only the questions: a bus that accepts and never
    // answers holds the start no longer than that.
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_set_method_call_timeout(raw, static_cast<std::uint64_t>(timeout.count())) < 0 || sd_bus_start(raw) < 0 ||
        !logind::awaitGreeting(raw, timeout, recent)) {
        return false;
    }
    if (const Message owned = askBus(raw, "NameHasOwner", secrets, timeout)) {
        int has = 0;
        if (sd_bus_message_read(owned.get(), "b", &has) >= 0 && has) return true;
    }
    const Message names = askBus(raw, "ListActivatableNames", nullptr, timeout);
    if (!names || sd_bus_message_enter_container(names.get(), SD_BUS_TYPE_ARRAY, "s") < 0) return false;
    const char* name = nullptr;
    while (sd_bus_message_read(names.get(), "s", &name) > 0) {
        if (name && std::string_view(name) == secrets) return true;
    }
    return false;
}

} // namespace

struct SecretServiceBackend::Impl {
    using Clock = std::chrono::steady_clock;
    Options options;
    // Guards what follows; held through a probe or an opening, so askers wait for one of them.
    std::mutex mutex;
    bool reachable = false; // once found, kept: a service that goes makes the calls fail
    std::optional<Clock::time_point> probedAt;
    SecretService* service = nullptr; // set once, then read only
    std::optional<Clock::time_point> openedAt;

    int timeoutMs() const { return static_cast<int>(options.timeoutSeconds * 1000.0); }

    // Whether `at` is recent enough that asking again would not tell anything new.
    bool recent(const std::optional<Clock::time_point>& at) const {
        return at && Clock::now() - *at < std::chrono::duration<double>(options.retrySeconds);
    }

    bool probeLocked() {
        if (reachable || recent(probedAt)) return reachable;
        const std::string address = sessionBusAddress();
        // The first question gives up at once on a bus found silent at the start (it must not
        // hold the start); a later one, made on use, waits for it within the time-out.
        const auto recent = probedAt ? logind::RecentSilence::waits : logind::RecentSilence::givesUp;
        reachable = !address.empty() && probeBus(address, std::chrono::milliseconds(timeoutMs()), recent);
        probedAt = Clock::now();
        return reachable;
    }

    bool probe() {
        std::lock_guard lock(mutex);
        return probeLocked();
    }

    // The client opens (with its libraries) on the first secret asked for, not at the probe.
    SecretService* connected() {
        std::lock_guard lock(mutex);
        if (service) return service;
        if (!probeLocked() || recent(openedAt)) return nullptr;
        ErrorHolder error;
        service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, error.out());
        openedAt = Clock::now();
        if (service) g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), timeoutMs());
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

bool SecretServiceBackend::isReachable() { return impl_->probe(); }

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
