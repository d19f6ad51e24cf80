#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sd_bus;
struct sd_bus_message;

namespace morvane::testing {

// A Secret Service on a bus that holds one unlocked item and answers every call to it `delay`
// late, as a busy keyring or one waiting for its password does: the service's and the item's
// properties, SearchItems (the item for its account, whatever else is asked), OpenSession
// ("plain" only; any other algorithm is refused as not supported, so the client falls back to
// it), GetSecret/GetSecrets, and ReadAlias and CreateItem, so that new items can be stored in its
// one collection (each found by its account afterwards). Calls are answered in the order they came, each `delay` after it
// came. Needs sd-bus (FENRO_HAVE_SDBUS); without it never ready().
class LateKeyringStandIn {
public:
    LateKeyringStandIn(const std::string& address, std::chrono::milliseconds delay, std::string account, std::string secret);
    ~LateKeyringStandIn();
    LateKeyringStandIn(const LateKeyringStandIn&) = delete;
    LateKeyringStandIn& operator=(const LateKeyringStandIn&) = delete;
    bool ready() const { return ready_; }
    // How many times it has handed the secret out.
    int secretsGiven() const { return secretsGiven_; }
    // The secret stored under the account, once a client has created an item for it.
    std::optional<std::string> stored(const std::string& account) const;

private:
    struct Pending {
        sd_bus_message* call;
        std::chrono::steady_clock::time_point due;
    };
    friend struct LateKeyringHandlers;
    void serve();
    void answer(sd_bus_message* call);
    // The object path of the item for an account (empty when there is none), the account of an
    // item's path, and an account's secret.
    std::string itemPath(const std::string& account) const;
    std::optional<std::string> accountAt(const char* path) const;
    std::optional<std::string> secretOf(const std::string& account) const;

    sd_bus* bus_ = nullptr;
    std::chrono::milliseconds delay_;
    std::string account_;
    std::string secret_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> secretsGiven_{0};
    std::deque<Pending> pending_; // the serving thread's only
    mutable std::mutex storedMutex_;
    std::map<std::string, std::string> created_; // account to secret, guarded by storedMutex_
    std::thread thread_;
};

} // namespace morvane::testing
