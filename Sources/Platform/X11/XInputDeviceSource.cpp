/*
 * Converts property items to and from text and floats; the readers return nothing on a type or
 * format mismatch, so an empty result still means a matching property.
 */
#include "Platform/X11/XInputDeviceSource.hpp"

#include <bit>
#include <cstring>

namespace morvane::platform::x11 {

std::optional<std::string> XInputProperty::text() const {
    if (type != "STRING" || format != 8) return std::nullopt;
    std::string out;
    for (const auto item : items) {
        if (item == 0) break;
        out.push_back(static_cast<char>(item));
    }
    return out;
}

std::optional<std::vector<float>> XInputProperty::floats() const {
    if (type != "FLOAT" || format != 32) return std::nullopt;
    std::vector<float> out;
    out.reserve(items.size());
    // Reinterprets the bits rather than converting the number: 0x3F800000 becomes 1.0f.
    for (const auto item : items) out.push_back(std::bit_cast<float>(item));
    return out;
}

XInputProperty XInputProperty::ofFloats(const std::vector<float>& values) {
    XInputProperty p{.type = "FLOAT", .format = 32, .items = {}};
    for (const float v : values) p.items.push_back(std::bit_cast<std::uint32_t>(v));
    return p;
}

XInputProperty XInputProperty::ofText(const std::string& text) {
    XInputProperty p{.type = "STRING", .format = 8, .items = {}};
    // Through unsigned char, byte 0xE9 widens to 0xE9; a signed char would sign-extend to
    // 0xFFFFFFE9. No terminating NUL is added.
    for (const char c : text) p.items.push_back(static_cast<unsigned char>(c));
    return p;
}

XInputProperty XInputProperty::ofIntegers(std::uint8_t format, std::vector<std::uint32_t> values) {
    // Format and values are stored as given, with no range check.
    return {.type = "INTEGER", .format = format, .items = std::move(values)};
}

} // namespace morvane::platform::x11
