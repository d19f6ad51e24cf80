#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

namespace morvane::ControlCharacters {
namespace {

struct Decoded {
    std::optional<char32_t> scalar; // none for a byte that does not start a valid sequence
    std::size_t length = 1;
};

Decoded decodeAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t n = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) n = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) n = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) n = 4, value = lead & 0x07;
    else return {};
    if (i + n > text.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {};
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past the last scalar are not UTF-8.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, n};
}

// The standard abbreviations of the C0 controls, by code.
constexpr std::array<std::string_view, 32> c0Names{"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",
                                                   "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                                   "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

bool isHidden(char32_t c) {
    if (c == U'\t' || c == U'\n') return false;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::size_t count(std::string_view text) {
    std::size_t hidden = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (!d.scalar || isHidden(*d.scalar)) ++hidden;
        i += d.length;
    }
    return hidden;
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (!d.scalar) {
            out += fmt::format("⟨0x{:02X}⟩", static_cast<unsigned char>(text[i]));
        } else if (!isHidden(*d.scalar)) {
            out.append(text.substr(i, d.length));
        } else if (*d.scalar < 0x20) {
            out += fmt::format("⟨{}⟩", c0Names[*d.scalar]);
        } else if (*d.scalar == 0x7F) {
            out += "⟨DEL⟩";
        } else {
            out += fmt::format("⟨U+{:04X}⟩", static_cast<std::uint32_t>(*d.scalar));
        }
        i += d.length;
    }
    return out;
}

std::string withoutDirectionControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        const bool control = d.scalar && ((*d.scalar >= 0x202A && *d.scalar <= 0x202E) || (*d.scalar >= 0x2066 && *d.scalar <= 0x2069));
        if (!control) out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

std::string isolated(std::string_view text) {
    return "\u2068" + withoutDirectionControls(text) + "\u2069";
}

} // namespace morvane::ControlCharacters
