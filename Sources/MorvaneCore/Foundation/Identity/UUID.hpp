#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A 128-bit universally unique identifier. Stored and shown in its standard 36-character
// hyphenated form, upper case; reading accepts either letter case.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    // A new random (version 4) identifier from the kernel's random source.
    static UUID random();
    // Exactly 36 characters, hex digits in groups of 8-4-4-4-12 separated by hyphens.
    static std::optional<UUID> fromString(std::string_view text);

    std::string uuidString() const;

    auto operator<=>(const UUID&) const = default;
    bool operator==(const UUID&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::UUID> {
    std::size_t operator()(const morvane::UUID& id) const noexcept;
};
