#include "Platform/X11/X11PointerDevices.hpp"

#include "Platform/Evdev/EvdevMultitouch.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <fmt/format.h>
#include <linux/input.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace morvane::platform::x11 {

namespace {

constexpr const char* accelerationKey = "HIDMouseAcceleration";

// One queue for the process: a job may hold the last reference to the service, whose destructor
// must not join the queue it runs on.
SerialQueue& refreshQueue() {
    static auto* const queue = new SerialQueue("fenro.x11.pointer-devices");
    return *queue;
}

bool isXTest(XInputDeviceSource& source, const XInputDevice& device) {
    if (device.name.ends_with("XTEST pointer")) return true;
    const auto flag = source.property(device.id, "XTEST Device");
    return flag && !flag->items.empty() && flag->items.front() != 0;
}

std::string transportOf(std::uint32_t bus) {
    switch (bus) {
    case BUS_USB: return "USB";
    case BUS_BLUETOOTH: return "Bluetooth";
    case BUS_I8042: return "PS/2";
    case BUS_I2C: return "I2C";
    case BUS_SPI: return "SPI";
    case BUS_HOST: return "Host";
    case BUS_RMI: return "RMI";
    case BUS_VIRTUAL: return "Virtual";
    case BUS_RS232: return "Serial";
    default: return fmt::format("Bus {:#x}", bus);
    }
}

// Inside the machine: the laptop's own pad and stick.
bool isBuiltInBus(std::uint32_t bus) {
    return bus == BUS_I8042 || bus == BUS_I2C || bus == BUS_SPI || bus == BUS_HOST || bus == BUS_RMI;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Whether the profile in force takes the speed value (the adaptive and the flat one do; a custom
// curve or no acceleration at all ignore it). A driver that names no profile takes it.
bool profileTakesSpeed(const std::optional<XInputProperty>& profile) {
    if (!profile || profile->format != 8 || profile->items.size() < 2) return true;
    return profile->items[0] != 0 || profile->items[1] != 0;
}

} // namespace

std::int64_t X11PointerDevices::fixedForSpeed(float speed) {
    const double s = std::isfinite(speed) ? std::clamp(static_cast<double>(speed), -1.0, 1.0) : 0.0;
    return static_cast<std::int64_t>(std::round((1.0 + s) * static_cast<double>(defaultSpeedFixed)));
}

float X11PointerDevices::speedForFixed(std::int64_t fixed) {
    const double s = static_cast<double>(fixed) / static_cast<double>(defaultSpeedFixed) - 1.0;
    return static_cast<float>(std::clamp(s, -1.0, 1.0));
}

std::shared_ptr<X11PointerDevices> X11PointerDevices::make(std::shared_ptr<XInputDeviceSource> source,
                                                           std::shared_ptr<InputNodeDirectory> directory,
                                                           MultitouchLoader loadMultitouch) {
    auto devices = std::make_shared<X11PointerDevices>(std::move(source), std::move(directory), std::move(loadMultitouch));
    devices->source_->setHierarchyHandler([weak = std::weak_ptr(devices)] {
        if (const auto self = weak.lock()) self->onHierarchyChanged();
    });
    // The sender map is ready before the first events ask for it.
    refreshQueue().async([weak = std::weak_ptr(devices)] {
        if (const auto self = weak.lock()) (void)self->list();
    });
    return devices;
}

X11PointerDevices::X11PointerDevices(std::shared_ptr<XInputDeviceSource> source, std::shared_ptr<InputNodeDirectory> directory,
                                     MultitouchLoader loadMultitouch)
    : source_(std::move(source)), directory_(std::move(directory)), loadMultitouch_(std::move(loadMultitouch)) {}

void X11PointerDevices::onHierarchyChanged() {
    // On the X event thread: the listing waits for the server, so it runs on the queue, and the
    // observers hear of the change once the senders are known.
    refreshQueue().async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) return;
        (void)self->list();
        MainLoop::shared().post([observers = std::weak_ptr(self->observers_)] {
            const auto list = observers.lock();
            if (!list) return;
            for (const auto& handler : list->snapshot()) (*handler)();
        });
    });
}

void X11PointerDevices::drainRefresh() const { refreshQueue().drain(); }

std::vector<PointerDeviceService> X11PointerDevices::services() const { return list(); }

std::vector<PointerDeviceService> X11PointerDevices::list() const {
    std::vector<PointerDeviceService> services;
    std::unordered_map<std::uint64_t, std::uint64_t> senders;
    std::set<std::uint64_t> naturalSenders;
    std::map<std::uint16_t, float> speeds;
    std::set<std::uint64_t> used;
    for (const auto& device : source_->devices()) {
        if (device.use != XInputDevice::Use::slavePointer || !device.enabled) continue;
        if (isXTest(*source_, device)) continue;
        PointerDeviceService service;
        service.serviceID = device.id;
        service.properties.insert_or_assign("Product", PreferenceValue::string(device.name));

        std::optional<InputNodeInfo> node;
        if (const auto path = source_->property(device.id, "Device Node"); path && path->text() && directory_) {
            node = directory_->node(*path->text());
        }
        // Plain values with a flag each: GCC 12 takes optionals copied out of another optional
        // for uninitialised here.
        std::uint32_t vendor = 0, product = 0;
        bool hasVendor = false, hasProduct = false;
        if (node && node->vendor) { vendor = *node->vendor; hasVendor = true; }
        if (node && node->product) { product = *node->product; hasProduct = true; }
        if (!hasVendor || !hasProduct) {
            if (const auto ids = source_->property(device.id, "Device Product ID"); ids && ids->items.size() >= 2) {
                vendor = ids->items[0];
                product = ids->items[1];
                hasVendor = hasProduct = true;
            }
        }
        if (hasVendor) service.properties.insert_or_assign("VendorID", PreferenceValue::integer(vendor));
        if (hasProduct) service.properties.insert_or_assign("ProductID", PreferenceValue::integer(product));
        if (node) {
            if (node->mouse) service.usages.push_back({0x01, 0x02});
            if (node->touchpad) service.usages.push_back({0x0D, 0x05});
            if (node->touchscreen) service.usages.push_back({0x0D, 0x04});
            if (node->bus) {
                service.properties.insert_or_assign("Transport", PreferenceValue::string(transportOf(*node->bus)));
                service.properties.insert_or_assign("Built-In", PreferenceValue::boolean(isBuiltInBus(*node->bus) || node->pointingStick));
            }
            if (node->mouse && !node->touchpad && !node->touchscreen) {
                service.properties.insert_or_assign("HIDPointerAccelerationType", PreferenceValue::string(accelerationKey));
            }
        }
        if (const auto natural = source_->property(device.id, naturalScrollingProperty);
            natural && natural->format == 8 && !natural->items.empty() && natural->items.front() != 0) {
            naturalSenders.insert(device.id);
        }
        if (const auto speed = source_->property(device.id, accelSpeedProperty); speed && speed->floats() && !speed->floats()->empty()) {
            if (profileTakesSpeed(source_->property(device.id, accelProfileProperty))) {
                const float s = speed->floats()->front();
                service.properties.insert_or_assign(accelerationKey, PreferenceValue::integer(fixedForSpeed(s)));
                speeds[device.id] = s;
            }
        }

        // The same device keeps its registry ID from run to run (and after a re-plug into the
        // same port): the crash-safe baselines are keyed by it.
        const std::string identity =
            node ? fmt::format("{}|{:04x}:{:04x}|{}", node->path, vendor, product, device.name)
                 : fmt::format("x11|{}", device.name);
        std::uint64_t registry = fnv1a(identity) & 0x7FFFFFFFFFFFFFFFull;
        for (std::uint32_t n = 2; registry == 0 || used.contains(registry); ++n) {
            registry = fnv1a(fmt::format("{}#{}", identity, n)) & 0x7FFFFFFFFFFFFFFFull;
        }
        used.insert(registry);
        service.registryID = registry;
        senders[device.id] = registry;
        services.push_back(std::move(service));
    }
    std::lock_guard lock(mutex_);
    senders_ = std::move(senders);
    naturalSenders_ = std::move(naturalSenders);
    listed_ = true;
    std::erase_if(readSpeeds_, [&](const auto& entry) { return !speeds.contains(entry.first); });
    for (const auto& [id, speed] : speeds) {
        auto& known = readSpeeds_[id];
        // A handful is plenty: the baseline and the values written since.
        if (known.size() > 32) known.clear();
        known.try_emplace(fixedForSpeed(speed), speed);
    }
    return services;
}

std::optional<std::uint64_t> X11PointerDevices::registryIDOfSender(std::uint64_t sender) const {
    std::lock_guard lock(mutex_);
    const auto it = senders_.find(sender);
    if (it == senders_.end()) return std::nullopt;
    return it->second;
}

std::optional<bool> X11PointerDevices::naturalScrollingOfSender(std::uint64_t sender) const {
    std::lock_guard lock(mutex_);
    return naturalSenders_.contains(sender);
}

bool X11PointerDevices::setServiceProperty(std::uint64_t serviceID, const std::string& key, const PreferenceValue& value) {
    if (key != accelerationKey || serviceID == 0 || serviceID > 0xFFFF) return false;
    const auto id = static_cast<std::uint16_t>(serviceID);
    std::optional<std::int64_t> fixed = value.asInteger();
    if (!fixed) {
        if (const auto real = value.asReal(); real && std::isfinite(*real)) fixed = static_cast<std::int64_t>(std::llround(*real));
    }
    if (!fixed) return false;
    const auto current = source_->property(id, accelSpeedProperty);
    if (!current || !current->floats() || current->floats()->empty()) return false;
    if (!profileTakesSpeed(source_->property(id, accelProfileProperty))) return false;
    float speed = speedForFixed(*fixed);
    {
        std::lock_guard lock(mutex_);
        if (const auto device = readSpeeds_.find(id); device != readSpeeds_.end()) {
            if (const auto exact = device->second.find(*fixed); exact != device->second.end()) speed = exact->second;
        }
    }
    if (!source_->setProperty(id, accelSpeedProperty, XInputProperty::ofFloats({speed}))) return false;
    // The driver may take the request and keep its own value: only what reads back counts.
    const auto written = source_->property(id, accelSpeedProperty);
    return written && written->floats() && !written->floats()->empty() && std::fabs(written->floats()->front() - speed) < 1e-6f;
}

ObserverID X11PointerDevices::addTopologyObserver(std::function<void()> handler) { return observers_->add(std::move(handler)); }

void X11PointerDevices::removeTopologyObserver(ObserverID id) { observers_->remove(id); }

std::expected<MultitouchFunctions, std::string> X11PointerDevices::loadMultitouch() {
    if (loadMultitouch_) return loadMultitouch_();
    if (!directory_) return EvdevMultitouch::functions({});
    return EvdevMultitouch::loadSystem(*directory_);
}

} // namespace morvane::platform::x11
