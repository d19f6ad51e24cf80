/*
 * Reads single desktop settings out of the XSETTINGS property. A lookup by connection finds the
 * settings manager's window, copies the property's bytes and hands them to the byte-based lookup,
 * which needs no server. Both kinds of lookup share one walk over the settings and then check the
 * type found. Nothing is kept between calls, so each lookup by connection asks the server again.
 */
#include "Platform/X11/X11Settings.hpp"

#include "Platform/X11/X11Connection.hpp"

#include <fmt/format.h>

#include <cstring>

namespace morvane::platform::x11::X11Settings {

namespace {

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters. The
// casts keep a first byte of 0x80 or more from being shifted into the sign bit of an int. The
// caller makes sure that four bytes are there.
std::uint32_t read32(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                     : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::uint16_t read16(const std::uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

// Up to the next multiple of four, as names and texts are padded in the property: 19 gives 20, and
// 20 stays 20.
std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

} // namespace

namespace {

// Only the member that matches type is filled: integer for 0, text for 1.
struct Setting {
    std::uint8_t type = 0;
    std::int32_t integer = 0;
    std::string text;
};

// The setting of that name, walking the property's settings in order.
std::optional<Setting> find(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    // byte order, 3 bytes of padding, serial, count, then the settings.
    if (bytes.size() < 12) return std::nullopt;
    const bool bigEndian = bytes[0] == 1; // MSBFirst
    const std::uint32_t count = read32(&bytes[8], bigEndian);
    // For a 19-byte name in the first setting: its header is at 12, the name at 16, the value at
    // 16 + 20 + 4 = 40, and after an integer the next setting starts at 44.
    std::size_t at = 12;
    // The count comes from the property and may promise more than the bytes hold; the length
    // checks in the loop end the walk then.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 4 > bytes.size()) return std::nullopt;
        const std::uint8_t type = bytes[at];
        const std::uint16_t nameLength = read16(&bytes[at + 2], bigEndian);
        at += 4;
        if (at + padded(nameLength) + 4 > bytes.size()) return std::nullopt;
        const std::string_view settingName(reinterpret_cast<const char*>(&bytes[at]), nameLength);
        at += padded(nameLength) + 4; // the name, then the serial of its last change
        switch (type) {
        case 0: // integer
            if (at + 4 > bytes.size()) return std::nullopt;
            if (settingName == name) return Setting{0, static_cast<std::int32_t>(read32(&bytes[at], bigEndian)), {}};
            at += 4;
            break;
        case 1: { // string
            if (at + 4 > bytes.size()) return std::nullopt;
            const std::uint32_t length = read32(&bytes[at], bigEndian);
            if (at + 4 + length > bytes.size()) return std::nullopt;
            if (settingName == name) return Setting{1, 0, std::string(reinterpret_cast<const char*>(&bytes[at + 4]), length)};
            // The padding was not part of the check above, so this may step past the end; the
            // check at the top of the loop catches it before another read.
            at += 4 + padded(length);
            break;
        }
        case 2: at += 8; break; // colour
        // The size of an unknown type's value is unknown too, so the next setting cannot be found
        // and the walk has to stop.
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// Two round trips, the selection's owner and then its property; the owner's window may go in
// between, and the second request then fails with an error, which is freed here.
std::optional<std::vector<std::uint8_t>> settingsBytes(X11Connection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_atom_t selection = connection.atom(fmt::format("_XSETTINGS_S{}", connection.screenNumber()));
    auto owner = connection.take(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), nullptr);
    if (!owner || owner->owner == XCB_NONE) return std::nullopt;
    const xcb_atom_t property = connection.atom("_XSETTINGS_SETTINGS");
    xcb_generic_error_t* error = nullptr;
    auto reply = connection.take(
        xcb_get_property_reply(c, xcb_get_property(c, 0, owner->owner, property, property, 0, 1u << 16), &error), nullptr);
    if (error) {
        std::free(error);
        return std::nullopt;
    }
    // A property that does not exist comes back without an error but with format 0, and so ends
    // here too.
    if (!reply || reply->format != 8) return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint8_t>(data, data + xcb_get_property_value_length(reply.get()));
}

} // namespace

// The first setting of that name decides: if it holds another type the answer is nothing, and no
// later one is looked for.
std::optional<std::int32_t> integerIn(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    const auto setting = find(bytes, name);
    if (!setting || setting->type != 0) return std::nullopt;
    return setting->integer;
}

std::optional<std::string> textIn(const std::vector<std::uint8_t>& bytes, std::string_view name) {
    auto setting = find(bytes, name);
    if (!setting || setting->type != 1) return std::nullopt;
    return std::move(setting->text);
}

std::optional<std::int32_t> integer(X11Connection& connection, std::string_view name) {
    const auto bytes = settingsBytes(connection);
    return bytes ? integerIn(*bytes, name) : std::nullopt;
}

std::optional<std::string> text(X11Connection& connection, std::string_view name) {
    const auto bytes = settingsBytes(connection);
    return bytes ? textIn(*bytes, name) : std::nullopt;
}

} // namespace morvane::platform::x11::X11Settings
