#pragma once

#include "MorvaneCore/Foundation/Conflicts/EventTapPointKind.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// One event tap of the session, with its owner named.
struct LiveEventTapDescriptor {
    std::uint32_t tapID = 0;
    // The process that installed the tap.
    std::int32_t pid = 0;
    // Trimmed; absent when unknown or empty.
    std::optional<std::string> bundleIdentifier;
    std::string displayName;
    EventTapPointKind tapPoint = EventTapPointKind::other;
    // May change or drop events (false: listen only).
    bool isActiveFilter = false;
    bool enabled = false;
    // Bit n: the tap sees events of type n.
    std::uint64_t eventsOfInterest = 0;
    float minUsecLatency = 0;
    float avgUsecLatency = 0;
    float maxUsecLatency = 0;
    bool operator==(const LiveEventTapDescriptor&) const = default;
};

// The session's tap list: how many taps the system reported, and those described.
struct LiveEventTapSnapshot {
    std::uint32_t totalCount = 0;
    std::vector<LiveEventTapDescriptor> taps;
    bool operator==(const LiveEventTapSnapshot&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::LiveEventTapDescriptor> {
    std::size_t operator()(const morvane::LiveEventTapDescriptor& tap) const noexcept;
};
