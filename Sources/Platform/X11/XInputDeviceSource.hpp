#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform::x11 {

// One device of the X server's XInput 2 device list.
struct XInputDevice {
    enum class Use { masterPointer, masterKeyboard, slavePointer, slaveKeyboard, floatingSlave };
    std::uint16_t id = 0;
    std::string name;
    Use use = Use::slavePointer;
    bool enabled = true;
    bool operator==(const XInputDevice&) const = default;
};

// The value of one device property: its type's name ("INTEGER", "FLOAT", "STRING", "ATOM", …),
// its format (8, 16 or 32 bits an item) and its items, each widened to 32 bits (a FLOAT item
// holds the float's bits).
struct XInputProperty {
    std::string type;
    std::uint8_t format = 32;
    std::vector<std::uint32_t> items;

    // A STRING of format 8, up to its first NUL.
    std::optional<std::string> text() const;
    // The items of a FLOAT of format 32.
    std::optional<std::vector<float>> floats() const;
    static XInputProperty ofFloats(const std::vector<float>& values);
    static XInputProperty ofText(const std::string& text);
    static XInputProperty ofIntegers(std::uint8_t format, std::vector<std::uint32_t> values);
    bool operator==(const XInputProperty&) const = default;
};

// What the pointing devices service needs of the X server's input devices: the device list, their
// properties, and word of devices coming and going. The xcb implementation talks to the server; a
// test scripts one. Thread-safe.
class XInputDeviceSource {
public:
    virtual ~XInputDeviceSource() = default;
    virtual std::vector<XInputDevice> devices() = 0;
    // Nothing when the device or the property is missing.
    virtual std::optional<XInputProperty> property(std::uint16_t device, const std::string& name) = 0;
    // False when the server refused the value (or the device is gone).
    virtual bool setProperty(std::uint16_t device, const std::string& name, const XInputProperty& value) = 0;
    // Called, on whatever thread the source reads events on, whenever devices were added, removed,
    // enabled or disabled. It must not block.
    virtual void setHierarchyHandler(std::function<void()> handler) = 0;
};

} // namespace morvane::platform::x11
