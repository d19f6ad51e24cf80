/*
 * Answers Secret Service calls on a bus from a thread of its own, each a fixed time after it
 * arrived. The sd-bus callback only queues a call with its due time; serve() takes due calls off
 * the front, and answer() builds and sends the reply. The queue and, once the thread runs, the bus
 * belong to that thread until the destructor has joined it. Items made by clients are also read
 * from other threads through stored(), so a mutex guards them. Without sd-bus the constructor
 * keeps its values and starts nothing.
 */
#include "Support/LateKeyringStandIn.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

namespace morvane::testing {

#if defined(FENRO_HAVE_SDBUS)
namespace {

// The prefix the callback is registered under; the other paths here lie below it.
constexpr const char* root = "/org/freedesktop/secrets";
constexpr const char* collection = "/org/freedesktop/secrets/collection/login";
constexpr const char* item = "/org/freedesktop/secrets/collection/login/1";
// Every client is handed this same path. CreateItem reads the session path it is given but does
// not compare it.
constexpr const char* session = "/org/freedesktop/secrets/session/1";

// Null counts as no match, which matters because sd-bus returns null for a header field the
// message does not carry.
bool is(const char* text, std::string_view expected) { return text && expected == text; }

// The account the attributes of a search ask for (none when they name none).
std::string accountAsked(sd_bus_message* call) {
    std::string account;
    if (sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, "{ss}") < 0) return account;
    const char* key = nullptr;
    const char* value = nullptr;
    // Reads to the end of the array even after a match, because sd-bus refuses to leave a
    // container with unread elements and accountCreated() has to leave it.
    while (sd_bus_message_read(call, "{ss}", &key, &value) > 0) {
        if (is(key, "account")) account = value;
    }
    return account;
}

// Where an item created for the account lives (an object path holds no hyphens).
std::string createdPath(const std::string& account) {
    // Account "12-ab" becomes ".../login/a12_ab". The leading "a" keeps an account called "1" from
    // landing on the path of the constructor's item.
    std::string path = std::string(collection) + "/a";
    for (const char c : account) path += (c == '-' ? '_' : c);
    return path;
}

// The item attributes among the properties of a CreateItem call: its account, or none.
std::string accountCreated(sd_bus_message* call) {
    std::string account;
    if (sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return account;
    while (sd_bus_message_enter_container(call, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(call, "s", &key);
        // Entering the variant has to succeed too; otherwise the value is skipped below like that
        // of any other property.
        if (is(key, "org.freedesktop.Secret.Item.Attributes") && sd_bus_message_enter_container(call, SD_BUS_TYPE_VARIANT, "a{ss}") >= 0) {
            account = accountAsked(call);
            sd_bus_message_exit_container(call); // the array
            sd_bus_message_exit_container(call); // the variant
        } else {
            // The unwanted value must be consumed whole, or the dictionary entry could not be
            // left.
            sd_bus_message_skip(call, "v");
        }
        sd_bus_message_exit_container(call);
    }
    // Leaves the read position at the call's second argument, the secret, which answer() reads
    // next.
    sd_bus_message_exit_container(call);
    return account;
}

// Writes the (session, parameters, value, content type) structure shared by GetSecret and
// GetSecrets. A plain session needs no parameters, so that array is empty.
void appendSecret(sd_bus_message* reply, const std::string& secret) {
    sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "oayays");
    sd_bus_message_append(reply, "o", session);
    sd_bus_message_append_array(reply, 'y', nullptr, 0);
    sd_bus_message_append_array(reply, 'y', secret.data(), secret.size());
    sd_bus_message_append(reply, "s", "text/plain");
    sd_bus_message_close_container(reply);
}

} // namespace

// Named as a friend in the class so that a plain C callback can reach the private queue.
struct LateKeyringHandlers {
    static int onCall(sd_bus_message* call, void* userdata, sd_bus_error*) {
        auto* self = static_cast<LateKeyringStandIn*>(userdata);
        // The reference keeps the message alive after the callback returns; serve() or the
        // destructor drops it. With one delay for all calls, the queue is also in order of due
        // time.
        self->pending_.push_back({sd_bus_message_ref(call), std::chrono::steady_clock::now() + self->delay_});
        // A positive result tells sd-bus the call is taken, so it sends no "unknown method" error
        // of its own.
        return 1;
    }
};

LateKeyringStandIn::LateKeyringStandIn(const std::string& address, std::chrono::milliseconds delay, std::string account,
                                       std::string secret)
    : delay_(delay), account_(std::move(account)), secret_(std::move(secret)) {
    // The bus-client setting has to come before the start, since it makes sd-bus introduce itself
    // to the bus daemon. A failure in any step returns with ready_ false and no thread.
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0)
        return;
    // A fallback also receives calls for paths below the root, so created items need no
    // registration. It is in place before the name is requested, so nobody can call the name and
    // find no handler.
    if (sd_bus_add_fallback(bus_, nullptr, root, &LateKeyringHandlers::onCall, this) < 0) return;
    if (sd_bus_request_name(bus_, "org.freedesktop.secrets", 0) < 0) return;
    ready_ = true;
    // Started last, because from here on only serve() may use the bus.
    thread_ = std::thread([this] { serve(); });
}

LateKeyringStandIn::~LateKeyringStandIn() {
    stop_ = true;
    // The join comes first: the queue and the bus are touched below without a lock. Calls still
    // waiting are released unanswered.
    if (thread_.joinable()) thread_.join();
    for (const auto& pending : pending_) sd_bus_message_unref(pending.call);
    if (bus_) sd_bus_flush_close_unref(bus_);
}

void LateKeyringStandIn::serve() {
    while (!stop_) {
        const auto now = std::chrono::steady_clock::now();
        // Looking at the front is enough, as later calls are due later. With a delay of 500 ms,
        // calls arriving at 0 and 100 ms are answered at about 500 and 600 ms.
        while (!pending_.empty() && pending_.front().due <= now) {
            sd_bus_message* call = pending_.front().call;
            pending_.pop_front();
            answer(call);
            sd_bus_message_unref(call);
        }
        // A positive result means work was done and more may be waiting, so the loop goes round
        // without sleeping.
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        // The wait is in microseconds: at most 20 ms, which bounds how late a due answer or the
        // stop flag is noticed.
        sd_bus_wait(bus_, 20'000);
    }
}

std::string LateKeyringStandIn::itemPath(const std::string& account) const {
    if (account.empty()) return {};
    // account_ and secret_ never change after construction, so they are read without the lock.
    if (account == account_) return item;
    std::lock_guard lock(storedMutex_);
    if (!created_.contains(account)) return {};
    return createdPath(account);
}

std::optional<std::string> LateKeyringStandIn::accountAt(const char* path) const {
    if (is(path, item)) return account_;
    std::lock_guard lock(storedMutex_);
    for (const auto& [account, secret] : created_) {
        // Each path is rebuilt and compared, because the hyphens replaced in it cannot be
        // recovered from the path alone.
        if (is(path, createdPath(account))) return account;
    }
    return std::nullopt;
}

std::optional<std::string> LateKeyringStandIn::secretOf(const std::string& account) const {
    if (account == account_) return secret_;
    return stored(account);
}

// Each branch either fills `reply` and falls through to the single send at the end, or returns
// through refuse(), which sends an error instead.
void LateKeyringStandIn::answer(sd_bus_message* call) {
    const char* path = sd_bus_message_get_path(call);
    const char* interface = sd_bus_message_get_interface(call);
    const char* member = sd_bus_message_get_member(call);
    sd_bus_message* reply = nullptr;
    const auto refuse = [&](const char* name) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_error_set(&error, name, "not served by this stand-in");
        sd_bus_reply_method_error(call, &error);
        sd_bus_error_free(&error);
    };
    if (is(interface, "org.freedesktop.DBus.Properties") && is(member, "GetAll")) {
        const char* of = nullptr;
        sd_bus_message_read(call, "s", &of);
        sd_bus_message_new_method_return(call, &reply);
        sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{sv}");
        if (is(path, root) && is(of, "org.freedesktop.Secret.Service")) {
            sd_bus_message_append(reply, "{sv}", "Collections", "ao", 1, collection);
        } else if (const auto owner = accountAt(path); owner && is(of, "org.freedesktop.Secret.Item")) {
            sd_bus_message_append(reply, "{sv}", "Locked", "b", 0);
            sd_bus_message_append(reply, "{sv}", "Label", "s", "Fenro stand-in item");
            sd_bus_message_append(reply, "{sv}", "Created", "t", std::uint64_t(0));
            sd_bus_message_append(reply, "{sv}", "Modified", "t", std::uint64_t(0));
            sd_bus_message_append(reply, "{sv}", "Attributes", "a{ss}", 1, "account", owner->c_str());
        } else if (is(path, collection) && is(of, "org.freedesktop.Secret.Collection")) {
            sd_bus_message_append(reply, "{sv}", "Items", "ao", 1, item);
            sd_bus_message_append(reply, "{sv}", "Locked", "b", 0);
            sd_bus_message_append(reply, "{sv}", "Label", "s", "Login");
        }
        sd_bus_message_close_container(reply);
    } else if (is(path, root) && is(member, "SearchItems")) {
        const std::string found = itemPath(accountAsked(call));
        sd_bus_message_new_method_return(call, &reply);
        // Two arrays, unlocked then locked items: a count of 1 with its path, then a count of 0.
        if (!found.empty()) sd_bus_message_append(reply, "aoao", 1, found.c_str(), 0);
        else sd_bus_message_append(reply, "aoao", 0, 0);
    } else if (is(path, root) && is(member, "OpenSession")) {
        const char* algorithm = nullptr;
        sd_bus_message_read(call, "s", &algorithm);
        if (!is(algorithm, "plain")) return refuse("org.freedesktop.DBus.Error.NotSupported");
        sd_bus_message_new_method_return(call, &reply);
        sd_bus_message_append(reply, "vo", "s", "", session);
    } else if (const auto owner = accountAt(path); owner && is(member, "GetSecret")) {
        sd_bus_message_new_method_return(call, &reply);
        // secretOf() has a value here: accountAt() found the owner, and created items are never
        // removed.
        appendSecret(reply, *secretOf(*owner));
        ++secretsGiven_;
    } else if (is(path, root) && is(member, "GetSecrets")) {
        sd_bus_message_new_method_return(call, &reply);
        sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "{o(oayays)}");
        if (sd_bus_message_enter_container(call, SD_BUS_TYPE_ARRAY, "o") >= 0) {
            const char* asked = nullptr;
            while (sd_bus_message_read(call, "o", &asked) > 0) {
                const auto owner = accountAt(asked);
                // A path without an item is left out of the answer and does not fail the call.
                if (!owner) continue;
                sd_bus_message_open_container(reply, SD_BUS_TYPE_DICT_ENTRY, "o(oayays)");
                sd_bus_message_append(reply, "o", asked);
                appendSecret(reply, *secretOf(*owner));
                sd_bus_message_close_container(reply);
                // Counted per item, so one call for two known items adds two.
                ++secretsGiven_;
            }
        }
        sd_bus_message_close_container(reply);
    } else if (is(path, root) && is(member, "ReadAlias")) {
        sd_bus_message_new_method_return(call, &reply);
        sd_bus_message_append(reply, "o", collection);
    } else if (is(path, collection) && is(member, "CreateItem")) {
        const std::string account = accountCreated(call);
        const void* bytes = nullptr;
        std::size_t size = 0;
        const char* sessionPath = nullptr;
        const void* parameters = nullptr;
        std::size_t parametersSize = 0;
        // The arguments must be read in the order they were sent: the properties, then the
        // secret's session, parameters and value.
        if (account.empty() || sd_bus_message_enter_container(call, SD_BUS_TYPE_STRUCT, "oayays") < 0 ||
            sd_bus_message_read(call, "o", &sessionPath) < 0 || sd_bus_message_read_array(call, 'y', &parameters, &parametersSize) < 0 ||
            sd_bus_message_read_array(call, 'y', &bytes, &size) < 0)
            return refuse("org.freedesktop.DBus.Error.InvalidArgs");
        {
            // The lock ends with this block because itemPath() below takes the same mutex, which
            // is not recursive.
            std::lock_guard lock(storedMutex_);
            // Copies the bytes, which belong to the message and go when it is released. A second
            // item for the account replaces the first secret.
            created_[account] = std::string(static_cast<const char*>(bytes), size);
        }
        const std::string created = itemPath(account);
        sd_bus_message_new_method_return(call, &reply);
        // The "/" in the prompt's place tells the client that no prompt is needed.
        sd_bus_message_append(reply, "oo", created.c_str(), "/");
    } else {
        return refuse("org.freedesktop.DBus.Error.UnknownMethod");
    }
    // With no bus given, sd-bus sends on the one the message belongs to.
    sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
}

#else

LateKeyringStandIn::LateKeyringStandIn(const std::string&, std::chrono::milliseconds delay, std::string account, std::string secret)
    : delay_(delay), account_(std::move(account)), secret_(std::move(secret)) {}
LateKeyringStandIn::~LateKeyringStandIn() = default;
void LateKeyringStandIn::serve() {}
void LateKeyringStandIn::answer(sd_bus_message*) {}

#endif

// Shared by both builds; without sd-bus the map stays empty and the result is always none.
std::optional<std::string> LateKeyringStandIn::stored(const std::string& account) const {
    std::lock_guard lock(storedMutex_);
    const auto it = created_.find(account);
    if (it == created_.end()) return std::nullopt;
    return it->second;
}

} // namespace morvane::testing
