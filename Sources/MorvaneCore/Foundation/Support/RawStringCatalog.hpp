#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane {

// One case of a fixed action catalog: its raw string (the stored form) and its display key.
struct CatalogEntry {
    std::string_view raw;
    std::string_view displayKey;
};

// The table behind a raw-string enumeration whose cases are numbered 0...N-1 in declaration order.
template <typename Enum, std::size_t N>
struct RawStringCatalog {
    std::array<CatalogEntry, N> entries;

    constexpr std::string_view raw(Enum value) const { return entries[static_cast<std::size_t>(value)].raw; }
    constexpr std::string_view displayKey(Enum value) const {
        return entries[static_cast<std::size_t>(value)].displayKey;
    }
    // Exact, case-sensitive.
    constexpr std::optional<Enum> parse(std::string_view rawString) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (entries[i].raw == rawString) return static_cast<Enum>(i);
        }
        return std::nullopt;
    }
    constexpr std::array<Enum, N> allCases() const {
        std::array<Enum, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<Enum>(i);
        return out;
    }
};

} // namespace morvane
