#include "Platform/Evdev/InputNodeDirectory.hpp"
#include "Platform/OnDemand/UdevOnDemand.hpp"

#include <sys/stat.h>

#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>

namespace morvane::platform {

namespace {

std::optional<std::uint32_t> hexAttribute(udev_device* device, const char* name) {
    const char* text = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    if (!text) return std::nullopt;
    std::string_view view(text);
    while (!view.empty() && (view.back() == '\n' || view.back() == ' ')) view.remove_suffix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, 16);
    if (error != std::errc() || end != view.data() + view.size() || view.empty()) return std::nullopt;
    return value;
}

bool flag(udev_device* device, const char* property) {
    const char* value = udev_device_get_property_value(device, property);
    return value && std::strcmp(value, "1") == 0;
}

std::string text(const char* value) { return value ? std::string(value) : std::string(); }

InputNodeInfo describe(udev_device* device) {
    InputNodeInfo info;
    info.devnode = text(udev_device_get_devnode(device));
    info.mouse = flag(device, "ID_INPUT_MOUSE");
    info.touchpad = flag(device, "ID_INPUT_TOUCHPAD");
    info.touchscreen = flag(device, "ID_INPUT_TOUCHSCREEN");
    info.pointingStick = flag(device, "ID_INPUT_POINTINGSTICK");
    info.path = text(udev_device_get_property_value(device, "ID_PATH"));
    // The identity sits on the input device the event node belongs to (…/input/input7).
    udev_device* input = udev_device_get_parent_with_subsystem_devtype(device, "input", nullptr);
    info.vendor = hexAttribute(input, "id/vendor");
    info.product = hexAttribute(input, "id/product");
    info.bus = hexAttribute(input, "id/bustype");
    if (input) info.name = text(udev_device_get_sysattr_value(input, "name"));
    while (!info.name.empty() && info.name.back() == '\n') info.name.pop_back();
    return info;
}

// libudev contexts are not thread-safe: one context, behind one lock. It is made (and the library
// opened) with the first question, so a desktop whose devices never need one maps none.
class UdevInputNodeDirectory final : public InputNodeDirectory {
public:
    UdevInputNodeDirectory() = default;
    ~UdevInputNodeDirectory() override {
        if (udev_) udev_unref(udev_);
    }

    std::optional<InputNodeInfo> node(const std::string& devnode) const override {
        struct stat st {};
        if (devnode.empty() || ::stat(devnode.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
        std::lock_guard lock(mutex_);
        udev* const devices = context();
        if (!devices) return std::nullopt;
        udev_device* device = udev_device_new_from_devnum(devices, 'c', st.st_rdev);
        if (!device) return std::nullopt;
        InputNodeInfo info = describe(device);
        udev_device_unref(device);
        if (info.devnode.empty()) info.devnode = devnode;
        return info;
    }

    std::vector<InputNodeInfo> touchpads() const override {
        std::vector<InputNodeInfo> pads;
        std::lock_guard lock(mutex_);
        udev* const devices = context();
        if (!devices) return pads;
        udev_enumerate* enumerate = udev_enumerate_new(devices);
        if (!enumerate) return pads;
        udev_enumerate_add_match_subsystem(enumerate, "input");
        udev_enumerate_add_match_property(enumerate, "ID_INPUT_TOUCHPAD", "1");
        udev_enumerate_add_match_sysname(enumerate, "event*");
        udev_enumerate_scan_devices(enumerate);
        for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry; entry = udev_list_entry_get_next(entry)) {
            udev_device* device = udev_device_new_from_syspath(devices, udev_list_entry_get_name(entry));
            if (!device) continue;
            auto info = describe(device);
            udev_device_unref(device);
            if (!info.devnode.empty()) pads.push_back(std::move(info));
        }
        udev_enumerate_unref(enumerate);
        return pads;
    }

private:
    // Under the lock.
    udev* context() const {
        if (!made_) {
            made_ = true;
            udev_ = udev_new();
        }
        return udev_;
    }

    mutable std::mutex mutex_;
    mutable bool made_ = false;
    mutable udev* udev_ = nullptr;
};

} // namespace

std::shared_ptr<InputNodeDirectory> InputNodeDirectory::system() { return std::make_shared<UdevInputNodeDirectory>(); }

} // namespace morvane::platform
