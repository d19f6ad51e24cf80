#pragma once

#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What a foreign filtering tap intercepts.
enum class ExternalEventTapOverlapKind { mouseButtonFilter, scrollFilter, sideButtonFilter };

std::string_view toString(ExternalEventTapOverlapKind kind);
std::optional<ExternalEventTapOverlapKind> externalEventTapOverlapKindFromString(std::string_view raw);

// The filtering taps of one foreign owner, grouped.
struct ExternalEventTapConflict {
    // The first tap's.
    std::int32_t pid = 0;
    // The first one the group's taps carry.
    std::optional<std::string> bundleIdentifier;
    // The known tool's name when the owner is one, else the first tap's display name.
    std::string displayName;
    std::set<ExternalEventTapOverlapKind> overlaps;
    // In list order.
    std::vector<LiveEventTapDescriptor> matchingTaps;
    bool operator==(const ExternalEventTapConflict&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::ExternalEventTapConflict> {
    std::size_t operator()(const morvane::ExternalEventTapConflict& conflict) const noexcept;
};
