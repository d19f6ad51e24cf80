#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

// The 32-bit status codes a secret-store call answers. Callers test for these values, so a new
// back-end maps its own failures onto them rather than inventing codes.
enum class SecretStatus : std::int32_t {
    success = 0,
    itemNotFound = -25300,
    duplicateItem = -25299,
    authFailed = -25293,
    interactionNotAllowed = -25308, // the store is locked and may not ask the user
    invalidOwnerEdit = -25244,
    notAvailable = -25291,          // no store is reachable, or this back-end refuses every call
    // The store did not answer within the caller's time-out; a back-end that goes on asking
    // behind the caller keeps what comes for the next call.
    timedOut = -25297,
    invalidParameter = -50,
};

std::string_view toString(SecretStatus status);

// The name of one stored secret.
struct SecretItem {
    std::string service;
    std::string account;
    bool operator==(const SecretItem&) const = default;
};

using SecretBytes = std::vector<std::uint8_t>;

// While one lives on a thread, the secret-store calls made on that thread wait for a store that
// answers late as long as the back-end lets the store take, rather than giving up at the caller's
// time-out. For work whose thread nothing waits on and whose progress is shown or whose answer is
// taken when it comes (a save the settings page shows as under way, the saved key read after the
// start); never on the main thread, where it has no effect. Scopes nest.
class SecretStoreWaitsForAnswer {
public:
    SecretStoreWaitsForAnswer();
    ~SecretStoreWaitsForAnswer();
    SecretStoreWaitsForAnswer(const SecretStoreWaitsForAnswer&) = delete;
    SecretStoreWaitsForAnswer& operator=(const SecretStoreWaitsForAnswer&) = delete;
    // Whether calls made now on this thread wait for the answer.
    static bool onThisThread();
};

// Where the application's secrets are kept. Any thread may call; no call prompts the user and no
// back-end ever writes a secret to disk in clear.
class SecretStoreBackend {
public:
    virtual ~SecretStoreBackend() = default;
    // The item's bytes, or why there are none (`itemNotFound` for a missing item).
    virtual std::expected<SecretBytes, SecretStatus> read(std::string_view service, std::string_view account) = 0;
    // Creates the item or replaces its bytes.
    virtual SecretStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) = 0;
    // Removing a missing item succeeds.
    virtual SecretStatus remove(std::string_view service, std::string_view account) = 0;
    // Whether a store answers now, as far as the back-end can tell without a secret (a back-end
    // whose store can come and go asks, within its time-outs).
    virtual bool isReachable() { return true; }
};

} // namespace morvane::platform

template <>
struct std::hash<morvane::platform::SecretItem> {
    std::size_t operator()(const morvane::platform::SecretItem& item) const noexcept {
        const std::size_t a = std::hash<std::string>{}(item.service);
        const std::size_t b = std::hash<std::string>{}(item.account);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};
