#pragma once

#include "MorvaneCore/Input/InputWindowCache.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace morvane {

// Whether a point lies on one of the program's own windows, from the tap side's caches. Pure.
namespace OwnWindowHitTest {

// The window that takes a click at a point, as the main thread sampled it.
struct Recipient {
    std::uint32_t id = 0;
    bool isOwn = false;
    bool operator==(const Recipient&) const = default;
};

struct Result {
    bool isOwn = false;
    // One word naming what decided.
    std::string_view reason;
    bool operator==(const Result&) const = default;
};

Result evaluate(std::optional<std::uint32_t> eventWindow, std::int64_t ownPid, const std::optional<CachedInputWindows>& snapshot,
                const std::optional<Recipient>& recipient, std::optional<std::int32_t> frontPid,
                const std::unordered_map<std::uint32_t, platform::Rect>& ownFrames, platform::Point point,
                const std::unordered_set<std::uint32_t>& ignored, const std::unordered_set<std::uint32_t>& elevated);

} // namespace OwnWindowHitTest

} // namespace morvane
