#include "Platform/Secrets/SecretServiceBackend.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>

#ifdef FENRO_HAVE_LIBSECRET
#include "Platform/OnDemand/SecretOnDemand.hpp"

#include <systemd/sd-bus.h>

#include "Platform/Host/SystemLog.hpp"
#include "Platform/Logind/LogindBus.hpp"
#include "Platform/Secrets/MemorySecretBackend.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <pthread.h>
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
    using Answer = std::expected<SecretBytes, SecretStatus>;
    Options options;

    // Every bus call is made on one of the back-end's own threads, one at a time on each: the
    // question to the bus and the client's calls to the service go on lanes of their own, so that
    // a service that holds its name and never answers does not hold the question whether it is
    // there. A caller waits for its call no longer than the time-out. A write or a removal it
    // gives up on is cancelled where it is under way and never made where it had not begun; a
    // read goes on behind it (see `Read`).
    struct Job {
        bool usesClient = false;
        bool goesOnBehind = false;
        std::function<void(GCancellable*)> work;
        // Guarded by `mutex` below.
        bool done = false;
        bool abandoned = false;
        GCancellable* cancellable = nullptr;
    };
    // A lane's thread runs while it has calls to make and ends when it has none, so that an idle
    // back-end keeps no thread.
    struct Lane {
        std::deque<std::shared_ptr<Job>> jobs;
        std::shared_ptr<Job> running;
        bool serving = false;
    };
    // One read of an item under way: every caller asking for the item meanwhile waits for it
    // rather than queueing another behind it. A keyring that is busy or prompting answers late;
    // what it answers is kept (`kept`), whether a caller was still waiting or not, and given to
    // the next read of the item that the keyring again does not answer in time.
    struct Read {
        std::optional<Answer> answer;
        int waiting = 0;
        // A write or a removal of the item was asked for after it began: its answer may be older.
        bool superseded = false;
        Read() = default;
        Read(const Read&) = delete;
        Read& operator=(const Read&) = delete;
        ~Read() {
            if (answer && *answer) wipeSecret(**answer);
        }
    };
    // Guards the lanes, their jobs' state, the reads, what is kept and what callers read of the
    // probe; never held across a bus call.
    std::mutex mutex;
    std::condition_variable finished;
    Lane probing;
    Lane client;
    bool stopping = false;
    bool reachable = false; // once found, kept: a service that goes makes the calls fail
    std::optional<Clock::time_point> probedAt;
    std::unordered_map<SecretItem, std::shared_ptr<Read>> reads;
    std::unordered_map<SecretItem, Answer> kept;
    // Cancelled when the back-end goes: the opening and the reads, which go on behind callers.
    GCancellable* closing = nullptr;
    // The client lane only.
    SecretService* service = nullptr;
    // The unique name of the connection that owned the service's name when the client opened.
    std::string serviceOwner;
    std::optional<Clock::time_point> openedAt;

    int timeoutMs() const { return static_cast<int>(options.timeoutSeconds * 1000.0); }
    int answerMs() const { return static_cast<int>(options.answerSeconds * 1000.0); }
    // How long this caller waits: its time-out, or as long as the service may take where the
    // caller's thread waits for the answer.
    Clock::duration limit() const {
        const double seconds = SecretStoreWaitsForAnswer::onThisThread() ? std::max(options.answerSeconds, options.timeoutSeconds)
                                                                         : options.timeoutSeconds;
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    // Whether `at` is recent enough that asking again would not tell anything new.
    bool recent(const std::optional<Clock::time_point>& at) const {
        return at && Clock::now() - *at < std::chrono::duration<double>(options.retrySeconds);
    }

    // The answer known without asking the bus, if there is one.
    std::optional<bool> knownReachability() {
        std::lock_guard lock(mutex);
        if (reachable || recent(probedAt)) return reachable;
        return std::nullopt;
    }

    // On a lane: the bus asked unless the last answer still holds.
    bool probe() {
        std::optional<Clock::time_point> asked;
        {
            std::lock_guard lock(mutex);
            if (reachable || recent(probedAt)) return reachable;
            asked = probedAt;
        }
        const std::string address = sessionBusAddress();
        // The first question gives up at once on a bus found silent at the start (it must not
        // hold the start); a later one, made on use, waits for it within the time-out.
        const auto silence = asked ? logind::RecentSilence::waits : logind::RecentSilence::givesUp;
        const bool found = !address.empty() && probeBus(address, std::chrono::milliseconds(timeoutMs()), silence);
        std::lock_guard lock(mutex);
        reachable = found;
        probedAt = Clock::now();
        return found;
    }

    // On the client lane: which connection owns the service's name on the bus now (empty when
    // none does). Asked of the bus, not of the client: the client learns of a new owner only in
    // a main loop nothing here runs, and goes on calling the one it opened with.
    // Under the back-end's own cancellable: a call its caller gave up on must not pass for a
    // service that went.
    std::string currentOwner() const {
        GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
        const char* name = g_dbus_proxy_get_name(G_DBUS_PROXY(service));
        if (!connection || !name) return {};
        GVariant* asked = g_variant_new_string(name);
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                      "GetNameOwner", g_variant_new_tuple(&asked, 1), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                      answerMs(), closing, nullptr);
        if (!reply) return {};
        std::string owner;
        if (std::string_view(g_variant_get_type_string(reply)) == "(s)") {
            GVariant* child = g_variant_get_child_value(reply, 0);
            owner = g_variant_get_string(child, nullptr);
            g_variant_unref(child);
        }
        g_variant_unref(reply);
        return owner;
    }

    // On the client lane: the client and its secret session set aside, so that the next call
    // opens them again on whoever owns the name then.
    void dropService() {
        // The library keeps the client it hands out (and with it the session) for the process.
        secret_service_disconnect();
        g_object_unref(service);
        service = nullptr;
        serviceOwner.clear();
        openedAt.reset();
    }

    // On the client lane. The client opens (with its libraries) on the first secret asked
    // for, not at the probe, and goes on opening when its caller stops waiting. A keyring that
    // ended (it crashed, or the session replaced it) takes its secret session with it, and the
    // client would go on calling the connection that is gone: when another owns the name now,
    // or none does, both are opened again.
    SecretService* connected() {
        if (service) {
            if (const std::string owner = currentOwner(); !owner.empty() && owner == serviceOwner) return service;
            if (!serviceOwner.empty())
                SystemLog::write(SystemLog::Level::info, "Secrets", "The Secret Service was restarted or ended; its client is opened again");
            dropService();
        }
        if (!probe() || recent(openedAt)) return nullptr;
        ErrorHolder error;
        service = secret_service_get_sync(SECRET_SERVICE_NONE, closing, error.out());
        openedAt = Clock::now();
        if (!service) return nullptr;
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), answerMs());
        serviceOwner = currentOwner();
        return service;
    }

    // The first matching item; never unlocks anything.
    std::expected<ItemList, SecretStatus> search(SecretService* s, std::string_view svc, std::string_view account,
                                                 GCancellable* cancellable) {
        Attributes attributes(svc, account);
        ErrorHolder error;
        ItemList items;
        items.list = secret_service_search_sync(s, itemSchema(), attributes.table, SECRET_SEARCH_NONE, cancellable,
                                                error.out());
        if (error.error) return std::unexpected(statusOf(error.error));
        for (GList* node = items.list; node; node = node->next)
            g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(node->data), answerMs());
        return items;
    }

    // On the client lane: the item's bytes as the service gives them now.
    Answer readNow(const SecretItem& wanted, GCancellable* cancellable) {
        SecretService* s = connected();
        if (!s) return std::unexpected(SecretStatus::notAvailable);
        auto items = search(s, wanted.service, wanted.account, cancellable);
        if (!items) return std::unexpected(items.error());
        ::SecretItem* item = items->first();
        if (!item) return std::unexpected(SecretStatus::itemNotFound);
        if (secret_item_get_locked(item)) return std::unexpected(SecretStatus::interactionNotAllowed);
        ErrorHolder error;
        if (!secret_item_load_secret_sync(item, cancellable, error.out())) return std::unexpected(statusOf(error.error));
        SecretValue* value = secret_item_get_secret(item);
        if (!value) return std::unexpected(SecretStatus::interactionNotAllowed);
        gsize length = 0;
        const gchar* data = secret_value_get(value, &length);
        SecretBytes bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
        secret_value_unref(value);
        return bytes;
    }

    // With `mutex` held: no copy of the item's secret stays here.
    void forget(const SecretItem& item) {
        if (const auto it = kept.find(item); it != kept.end()) {
            if (it->second) wipeSecret(*it->second);
            kept.erase(it);
        }
    }

    // With `mutex` held, before a write or a removal of the item: what a read under way or kept
    // says of it no longer holds.
    void supersede(const SecretItem& item) {
        forget(item);
        if (const auto it = reads.find(item); it != reads.end()) it->second->superseded = true;
    }

    // With `mutex` held, on the client lane: the read's answer, to its callers or kept.
    void settle(const SecretItem& item, const std::shared_ptr<Read>& read, Answer answer) {
        if (const auto it = reads.find(item); it != reads.end() && it->second == read) reads.erase(it);
        forget(item);
        // Only the keyring's own word on the item is kept: its bytes, or that it has none. Kept
        // whether a caller received it or not, so that a keyring that is late every time gives
        // it to the next read too, not only to the read after one nobody waited for.
        const bool definite = answer || answer.error() == SecretStatus::itemNotFound;
        if (definite && !read->superseded) kept.emplace(item, answer);
        read->answer = std::move(answer);
    }

    Answer read(const SecretItem& item) {
        const auto deadline = Clock::now() + limit();
        std::unique_lock lock(mutex);
        auto& slot = reads[item];
        if (!slot) {
            slot = std::make_shared<Read>();
            auto job = std::make_shared<Job>();
            job->usesClient = true;
            job->goesOnBehind = true;
            job->work = [this, item, read = slot](GCancellable* cancellable) {
                Answer answer = readNow(item, cancellable);
                std::lock_guard hold(mutex);
                settle(item, read, std::move(answer));
            };
            enqueue(client, std::move(job));
        }
        const auto read = slot;
        ++read->waiting;
        const bool answered = finished.wait_until(lock, deadline, [&] { return read->answer.has_value(); });
        --read->waiting;
        if (answered) return *read->answer;
        if (const auto it = kept.find(item); it != kept.end()) return it->second;
        return std::unexpected(unanswered());
    }

    // With `mutex` held: what a call its caller gave up on answers. Late, once a service is
    // known to be there; until then (the bus itself silent) none is.
    SecretStatus unanswered() const { return reachable ? SecretStatus::timedOut : SecretStatus::notAvailable; }

    // With `mutex` held.
    void enqueue(Lane& lane, std::shared_ptr<Job> job) {
        lane.jobs.push_back(std::move(job));
        if (!lane.serving) {
            lane.serving = true;
            std::thread([this, &lane] { serve(lane); }).detach();
        }
    }

    // The answer of `work` made on `lane`, or none when it did not come within the
    // time-out.
    template <class Result>
    std::optional<Result> call(Lane& lane, std::function<Result(GCancellable*)> work) {
        const auto deadline = Clock::now() + limit();
        auto job = std::make_shared<Job>();
        auto answer = std::make_shared<std::optional<Result>>();
        job->usesClient = &lane == &client;
        job->work = [answer, work = std::move(work)](GCancellable* cancellable) { *answer = work(cancellable); };
        std::unique_lock lock(mutex);
        enqueue(lane, job);
        if (finished.wait_until(lock, deadline, [&] { return job->done; })) return std::move(*answer);
        job->abandoned = true;
        auto* cancellable = job->cancellable ? static_cast<GCancellable*>(g_object_ref(job->cancellable)) : nullptr;
        lock.unlock();
        if (cancellable) {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
        }
        return std::nullopt;
    }

    // A write's or a removal's answer on the client lane, after what is known of the item is set
    // aside.
    SecretStatus change(const SecretItem& item, std::function<SecretStatus(GCancellable*)> work) {
        {
            std::lock_guard lock(mutex);
            supersede(item);
        }
        if (const auto answer = call<SecretStatus>(client, std::move(work))) return *answer;
        std::lock_guard lock(mutex);
        return unanswered();
    }

    void serve(Lane& lane) {
        pthread_setname_np(pthread_self(), &lane == &client ? "fenro.secrets" : "fenro.secretbus");
        std::unique_lock lock(mutex);
        while (!stopping && !lane.jobs.empty()) {
            const auto job = std::move(lane.jobs.front());
            lane.jobs.pop_front();
            if (job->abandoned) continue;
            lane.running = job;
            GCancellable* cancellable = nullptr;
            if (job->usesClient) {
                // The calls that go on behind their callers share one, cancelled only at the end.
                if (!closing) closing = g_cancellable_new();
                cancellable = job->goesOnBehind ? static_cast<GCancellable*>(g_object_ref(closing)) : g_cancellable_new();
            }
            job->cancellable = cancellable;
            lock.unlock();
            job->work(cancellable);
            lock.lock();
            job->done = true;
            job->cancellable = nullptr;
            lane.running.reset();
            finished.notify_all();
            if (cancellable) {
                lock.unlock();
                g_object_unref(cancellable);
                lock.lock();
            }
        }
        // The last thing this thread does with the back-end: its destructor waits for it.
        lane.serving = false;
        finished.notify_all();
    }

    ~Impl() {
        std::vector<GCancellable*> cancellables;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            if (closing) cancellables.push_back(static_cast<GCancellable*>(g_object_ref(closing)));
            if (client.running && client.running->cancellable && client.running->cancellable != closing) {
                cancellables.push_back(static_cast<GCancellable*>(g_object_ref(client.running->cancellable)));
            }
        }
        for (GCancellable* cancellable : cancellables) {
            g_cancellable_cancel(cancellable);
            g_object_unref(cancellable);
        }
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return !probing.serving && !client.serving; });
        }
        for (auto& [item, answer] : kept) {
            if (answer) wipeSecret(*answer);
        }
        if (closing) g_object_unref(closing);
        if (service) g_object_unref(service);
    }
};

SecretServiceBackend::SecretServiceBackend() : SecretServiceBackend(Options{}) {}
SecretServiceBackend::SecretServiceBackend(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}
SecretServiceBackend::~SecretServiceBackend() = default;

bool SecretServiceBackend::isReachable() {
    if (const auto known = impl_->knownReachability()) return *known;
    return impl_->call<bool>(impl_->probing, [impl = impl_.get()](GCancellable*) { return impl->probe(); }).value_or(false);
}

std::expected<SecretBytes, SecretStatus> SecretServiceBackend::read(std::string_view service, std::string_view account) {
    return impl_->read(SecretItem{std::string(service), std::string(account)});
}

SecretStatus SecretServiceBackend::write(const SecretBytes& bytes, std::string_view service, std::string_view account) {
    SecretItem item{std::string(service), std::string(account)};
    return impl_->change(item, [impl = impl_.get(), bytes = SecretBytes(bytes), service = item.service,
                                account = item.account](GCancellable* cancellable) mutable {
        struct Wipe {
            SecretBytes& b;
            ~Wipe() { wipeSecret(b); }
        } wipe{bytes};
        SecretService* s = impl->connected();
        if (!s) return SecretStatus::notAvailable;
        auto items = impl->search(s, service, account, cancellable);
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
            return secret_item_set_secret_sync(item, value, cancellable, error.out()) ? SecretStatus::success
                                                                                      : statusOf(error.error);
        }
        // New items go to the default collection, else the login one. Without either a collection
        // would have to be created, which prompts: refuse instead.
        SecretCollection* collection = nullptr;
        for (const char* alias : {SECRET_COLLECTION_DEFAULT, "login"}) {
            collection = secret_collection_for_alias_sync(s, alias, SECRET_COLLECTION_NONE, cancellable, error.out());
            if (collection || error.error) break;
        }
        if (!collection) return error.error ? statusOf(error.error) : SecretStatus::notAvailable;
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(collection), impl->answerMs());
        SecretStatus status = SecretStatus::success;
        if (secret_collection_get_locked(collection)) {
            status = SecretStatus::interactionNotAllowed;
        } else {
            Attributes attributes(service, account);
            const std::string label = impl->options.itemLabelPrefix + " " + service + " (" + account + ")";
            ::SecretItem* created = secret_item_create_sync(collection, itemSchema(), attributes.table, label.c_str(),
                                                            value, SECRET_ITEM_CREATE_NONE, cancellable, error.out());
            if (created) g_object_unref(created);
            else status = statusOf(error.error);
        }
        g_object_unref(collection);
        return status;
    });
}

SecretStatus SecretServiceBackend::remove(std::string_view service, std::string_view account) {
    SecretItem item{std::string(service), std::string(account)};
    return impl_->change(item, [impl = impl_.get(), service = item.service, account = item.account](GCancellable* cancellable) {
        SecretService* s = impl->connected();
        if (!s) return SecretStatus::notAvailable;
        auto items = impl->search(s, service, account, cancellable);
        if (!items) return items.error();
        ::SecretItem* item = items->first();
        if (!item) return SecretStatus::success;
        if (secret_item_get_locked(item)) return SecretStatus::interactionNotAllowed;
        ErrorHolder error;
        if (secret_item_delete_sync(item, cancellable, error.out())) return SecretStatus::success;
        const SecretStatus status = statusOf(error.error);
        return status == SecretStatus::itemNotFound ? SecretStatus::success : status;
    });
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
