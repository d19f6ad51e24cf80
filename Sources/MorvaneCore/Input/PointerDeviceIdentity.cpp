/*
 * Decides whether a pointer event comes from an external mouse. PointerDeviceIdentity::read turns
 * the properties of one device service into a plain record, and qualifiesAsExternalMouse judges
 * that record by its fields alone. The cache runs both over the services through its enqueue
 * function and keeps only registry ID and verdict, so isMouse answers from a map and at most asks
 * for a refresh. senderID supplies the key for that lookup. lock_ guards the map, its time, the
 * pending flag and the generation, by which an outdated refresh is recognised and dropped.
 */
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace morvane {

namespace {

constexpr std::array<std::int64_t, 2> appleVendorIDs{0x05AC, 0x004C};
constexpr std::array<std::int64_t, 6> appleMultitouchProductIDs{0x030D, 0x0269, 0x0323, 0x030E, 0x0265, 0x0324};
// Compared with the output of normalizedTransport, so an entry must consist of lower-case letters
// only; one with a space or digit could never match.
constexpr std::array<std::string_view, 4> externalMouseTransports{"usb", "bluetooth", "bluetoothlowenergy", "ble"};
constexpr std::array<std::string_view, 3> appleWirelessTransports{"bluetooth", "bluetoothlowenergy", "ble"};

bool isAppleVendor(std::optional<std::int64_t> vendor) {
    return vendor && std::ranges::find(appleVendorIDs, *vendor) != appleVendorIDs.end();
}

// The pointer leads into the service's own property map and is valid only as long as that service
// lives unchanged.
const platform::PreferenceValue* property(const platform::PointerDeviceService& service, const std::string& key) {
    const auto it = service.properties.find(key);
    return it == service.properties.end() ? nullptr : &it->second;
}

std::optional<std::string> stringProperty(const platform::PointerDeviceService& service, const std::string& key) {
    const auto* value = property(service, key);
    if (!value || !value->asString()) return std::nullopt;
    return *value->asString();
}

// Numbers come as integers or reals; a Boolean is not a number.
std::optional<std::int64_t> integerProperty(const platform::PointerDeviceService& service, const std::string& key) {
    const auto* value = property(service, key);
    if (!value) return std::nullopt;
    if (const auto i = value->asInteger()) return *i;
    if (const auto d = value->asReal()) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

// "A number and true": device layers report these flags as numbers or as Booleans.
bool numberIsTrue(const platform::PointerDeviceService& service, const std::string& key) {
    const auto* value = property(service, key);
    if (!value) return false;
    // Booleans have to be taken first: integerProperty reports nothing for them, so true would end
    // as false. A real is cut to an integer below, so 0.5 counts as false.
    if (const auto b = value->asBoolean()) return *b;
    const auto n = integerProperty(service, key);
    return n && *n != 0;
}

} // namespace

// Works on ASCII bytes without regard to the locale. "USB 2.0" becomes "usb", and a text without
// letters becomes empty.
std::string normalizedTransport(std::string_view transport) {
    std::string out;
    out.reserve(transport.size());
    for (const char c : transport) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') out.push_back(static_cast<char>(u - 'A' + 'a'));
        else if (u >= 'a' && u <= 'z') out.push_back(c);
    }
    return out;
}

// A missing or mistyped property leaves its field empty and does not fail the read. A registry ID
// of 0 passes here; qualifiesAsExternalMouse and the cache's refresh turn it away.
std::optional<PointerDeviceIdentity> PointerDeviceIdentity::read(const platform::PointerDeviceService& service) {
    if (!service.registryID) return std::nullopt;
    PointerDeviceIdentity id;
    id.registryID = *service.registryID;
    id.vendorID = integerProperty(service, "VendorID");
    id.productID = integerProperty(service, "ProductID");
    // The mere presence of this property decides, whatever its value.
    if (property(service, "Multitouch ID")) {
        id.supportsMultitouch = true;
    } else if (numberIsTrue(service, "MT Built-In") || numberIsTrue(service, "SupportsGestureScrolling")) {
        id.supportsMultitouch = true;
    } else if (!isAppleVendor(id.vendorID)) {
        id.supportsMultitouch = false;
    } else {
        // Page 0xFF00 is vendor-defined in HID, so its usages are consulted only once the vendor
        // is known to be Apple.
        id.supportsMultitouch = service.conformsTo(0xFF00, 0x01) || service.conformsTo(0xFF00, 0x04);
    }
    id.mouse = service.conformsTo(0x01, 0x02);
    id.digitizer = service.conformsTo(0x0D, 0x05) || service.conformsTo(0x0D, 0x04);
    id.accelerationType = stringProperty(service, "HIDPointerAccelerationType");
    id.transport = stringProperty(service, "Transport");
    id.builtIn = numberIsTrue(service, "Built-In") || numberIsTrue(service, "BuiltIn");
    id.productName = stringProperty(service, "Product");
    return id;
}

// One sign is enough. The name is tried before the vendor, so a device that reports no vendor ID
// can still be recognised. The last step counts an Apple device as multitouch merely for being
// wireless; over USB, with an unlisted product ID and no other sign, it is not.
bool PointerDeviceIdentity::isAppleMultitouchPointer() const {
    if (supportsMultitouch) return true;
    if (productName) {
        std::string lower = *productName;
        for (auto& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (lower.find("magic mouse") != std::string::npos || lower.find("magic trackpad") != std::string::npos) {
            return true;
        }
    }
    if (!isAppleVendor(vendorID)) return false;
    if (productID && std::ranges::find(appleMultitouchProductIDs, *productID) != appleMultitouchProductIDs.end()) {
        return true;
    }
    if (transport) {
        const auto t = normalizedTransport(*transport);
        return std::ranges::find(appleWirelessTransports, t) != appleWirelessTransports.end();
    }
    return false;
}

// Each test can only reject, and a missing fact rejects too. A mouse service with
// "HIDMouseAcceleration" and transport "USB" passes; with builtIn set, or with transport "SPI", it
// fails.
bool qualifiesAsExternalMouse(const PointerDeviceIdentity& identity) {
    if (identity.registryID == 0) return false;
    if (!identity.mouse || identity.digitizer || identity.builtIn) return false;
    if (identity.isAppleMultitouchPointer()) return false;
    // An empty optional compares unequal to the text, so a service without an acceleration type
    // fails here.
    if (identity.accelerationType != "HIDMouseAcceleration") return false;
    if (!identity.transport) return false;
    const auto t = normalizedTransport(*identity.transport);
    return std::ranges::find(externalMouseTransports, t) != externalMouseTransports.end();
}

bool PointerDeviceIdentity::isSenderIdentificationAvailable() {
    const auto services = platform::services();
    return services->pointerDevices && services->pointerDevices->identifiesEventSenders();
}

// The result is a registry ID, the same kind of key the cache uses, and never 0.
std::optional<std::uint64_t> PointerDeviceIdentity::senderID(const platform::InputEvent& event) {
    if (RuntimeStorage::isTestProcess()) return std::nullopt;
    if (!event.hardwareSenderID || *event.hardwareSenderID == 0) return std::nullopt;
    const auto services = platform::services();
    if (!services->pointerDevices || !services->pointerDevices->identifiesEventSenders()) return std::nullopt;
    // The device layer names the service behind the sender (on X11 the sender is the input device).
    const auto registry = services->pointerDevices->registryIDOfSender(*event.hardwareSenderID);
    if (!registry || *registry == 0) return std::nullopt;
    return registry;
}

// ---- cache --------------------------------------------------------------------------------------

PointerDeviceIdentityCache::PointerDeviceIdentityCache(Now now, Read read, Enqueue enqueue)
    : refreshedAt_(-std::numeric_limits<double>::infinity()),
      now_(std::move(now)),
      read_(std::move(read)),
      enqueue_(std::move(enqueue)) {}

// The cache must be owned by a shared_ptr, because schedule relies on weak_from_this. Otherwise
// the queued refresh would find no owner, do nothing and leave pending_ set.
std::shared_ptr<PointerDeviceIdentityCache> PointerDeviceIdentityCache::make(Now now, Read read, Enqueue enqueue) {
    return std::make_shared<PointerDeviceIdentityCache>(std::move(now), std::move(read), std::move(enqueue));
}

PointerDeviceIdentityCache& PointerDeviceIdentityCache::shared() {
    static const auto instance = [] {
        auto queue = std::make_shared<platform::SerialQueue>("fenro.pointer.devices");
        return make([] { return platform::clock().uptime(); },
                    [] {
                        std::vector<PointerDeviceIdentity> identities;
                        // An empty list is still a completed read: refresh stores it, and lookups
                        // answer false.
                        if (RuntimeStorage::isTestProcess()) return identities;
                        const auto services = platform::services();
                        if (!services->pointerDevices) return identities;
                        for (const auto& service : services->pointerDevices->services()) {
                            if (auto identity = PointerDeviceIdentity::read(service)) identities.push_back(*identity);
                        }
                        return identities;
                    },
                    [queue](std::function<void()> work) { queue->async(std::move(work)); });
    }();
    return *instance;
}

// The caller gets what is known now: an outdated verdict is still returned while its refresh is
// under way, and an ID without an entry counts as no mouse.
bool PointerDeviceIdentityCache::isMouse(std::optional<std::uint64_t> senderID) {
    if (!senderID || *senderID == 0) return false;
    const double now = now_();
    std::optional<bool> known;
    double age = 0;
    std::optional<std::uint64_t> scheduleFor;
    {
        std::lock_guard guard(lock_);
        age = now - refreshedAt_;
        if (const auto it = identities_.find(*senderID); it != identities_.end()) known = it->second;
        // A known ID is good for 30 s, an unknown one for 0.5 s, so a newly attached mouse is
        // found soon without a read at every event. With a map 10 s old, a known ID needs nothing
        // and an unknown one asks for a refresh. Before the first refresh the age is infinite,
        // which is stale as well.
        const bool fresh = age >= 0 && age < 30 && (known.has_value() || age < 0.5);
        if (!pending_ && !fresh) {
            pending_ = true;
            scheduleFor = generation_;
        }
    }
    // Done after the lock is released: an enqueue function that runs its work at once would enter
    // refresh, which takes the same non-recursive mutex.
    if (scheduleFor) schedule(*scheduleFor);
    // A negative age means the clock reads earlier than the stored time; even a known mouse is
    // then answered with false.
    return known.value_or(false) && age >= 0;
}

void PointerDeviceIdentityCache::primeIfNeeded() {
    std::optional<std::uint64_t> scheduleFor;
    {
        std::lock_guard guard(lock_);
        // Acts only if nothing has been stored since construction or the last invalidate; ageing
        // entries are left to isMouse.
        if (!pending_ && refreshedAt_ == -std::numeric_limits<double>::infinity()) {
            pending_ = true;
            scheduleFor = generation_;
        }
    }
    if (scheduleFor) schedule(*scheduleFor);
}

// The new generation makes a refresh already under way discard its result, and clearing pending_
// lets the next lookup schedule another without waiting for it. No refresh starts here.
void PointerDeviceIdentityCache::invalidate() {
    std::lock_guard guard(lock_);
    ++generation_;
    identities_.clear();
    refreshedAt_ = -std::numeric_limits<double>::infinity();
    pending_ = false;
}

bool PointerDeviceIdentityCache::isRefreshPending() const {
    std::lock_guard guard(lock_);
    return pending_;
}

bool PointerDeviceIdentityCache::hasRefreshed() const {
    std::lock_guard guard(lock_);
    return refreshedAt_ != -std::numeric_limits<double>::infinity();
}

std::uint64_t PointerDeviceIdentityCache::generation() const {
    std::lock_guard guard(lock_);
    return generation_;
}

void PointerDeviceIdentityCache::schedule(std::uint64_t generation) {
    // The weak pointer keeps queued work from prolonging the cache's life; once the cache is gone,
    // the work does nothing.
    enqueue_([weak = weak_from_this(), generation] {
        if (const auto self = weak.lock()) self->refresh(generation);
    });
}

// Devices are read and judged before the lock is taken, so lookups wait only for the swap of the
// finished map.
void PointerDeviceIdentityCache::refresh(std::uint64_t generation) {
    std::map<std::uint64_t, bool> map;
    for (const auto& identity : read_()) {
        if (identity.registryID == 0) continue;
        const auto it = map.find(identity.registryID);
        // When several services share a registry ID, one refusal wins in whatever order they come:
        // true, false, true ends as false.
        if (it != map.end() && !it->second) continue;
        map[identity.registryID] = qualifiesAsExternalMouse(identity);
    }
    const double now = now_();
    std::lock_guard guard(lock_);
    // pending_ stays untouched on this path, since it now belongs to the newer generation.
    if (generation_ != generation) return;
    identities_ = std::move(map);
    refreshedAt_ = now;
    pending_ = false;
}

} // namespace morvane
