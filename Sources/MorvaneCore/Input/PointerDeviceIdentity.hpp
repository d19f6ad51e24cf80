#pragma once

#include "Platform/InputEvent.hpp"
#include "Platform/PointerDevices.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What one HID service of a pointing device says about itself. Pointer speed and smooth scrolling
// apply to external mice only, so trackpads, multitouch mice, built-in devices and synthetic
// events must be told apart from them.
struct PointerDeviceIdentity {
    std::uint64_t registryID = 0;
    bool mouse = false;
    bool digitizer = false;
    std::optional<std::string> accelerationType;
    std::optional<std::string> transport;
    bool builtIn = false;
    std::optional<std::int64_t> vendorID;
    std::optional<std::int64_t> productID;
    std::optional<std::string> productName;
    bool supportsMultitouch = false;

    // Nothing for a service without a numeric registry ID.
    static std::optional<PointerDeviceIdentity> read(const platform::PointerDeviceService& service);
    // A multitouch mouse or trackpad of the system's maker.
    bool isAppleMultitouchPointer() const;
    // The sender of an event as the device layer identifies it; nothing for a test process, a
    // backend that cannot tell senders, or a sender of 0.
    static std::optional<std::uint64_t> senderID(const platform::InputEvent& event);
    // Whether the installed backend identifies event senders at all.
    static bool isSenderIdentificationAvailable();

    bool operator==(const PointerDeviceIdentity&) const = default;
};

// Lower-cased with everything but letters removed ("Bluetooth Low Energy" → "bluetoothlowenergy").
std::string normalizedTransport(std::string_view transport);

// The one rule for "this is an external mouse", shared by the identity cache and the speed
// controller.
bool qualifiesAsExternalMouse(const PointerDeviceIdentity& identity);

// Sender ID → "is an external mouse", refreshed in the background so that the event-tap thread
// only ever does a map lookup under a short lock.
class PointerDeviceIdentityCache : public std::enable_shared_from_this<PointerDeviceIdentityCache> {
public:
    using Now = std::function<double()>;
    using Read = std::function<std::vector<PointerDeviceIdentity>()>;
    using Enqueue = std::function<void(std::function<void()>)>;

    static PointerDeviceIdentityCache& shared();
    static std::shared_ptr<PointerDeviceIdentityCache> make(Now now, Read read, Enqueue enqueue);

    // Called on the event-tap thread for mouse-moved and scroll events. Never waits.
    bool isMouse(std::optional<std::uint64_t> senderID);
    // So that the first events after the tap connects already find an answer.
    void primeIfNeeded();
    // The set of pointing devices may have changed.
    void invalidate();

    // For tests and diagnostics.
    bool isRefreshPending() const;
    bool hasRefreshed() const;
    std::uint64_t generation() const;

    PointerDeviceIdentityCache(Now now, Read read, Enqueue enqueue);

private:
    void schedule(std::uint64_t generation);
    void refresh(std::uint64_t generation);

    mutable std::mutex lock_;
    std::map<std::uint64_t, bool> identities_;
    double refreshedAt_;
    bool pending_ = false;
    std::uint64_t generation_ = 0;
    const Now now_;
    const Read read_;
    const Enqueue enqueue_;
};

} // namespace morvane
