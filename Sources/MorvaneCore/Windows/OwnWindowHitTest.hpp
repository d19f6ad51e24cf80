#pragma once

#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace morvane {

// Whether a press belongs to one of the program's own windows, from the tap side's caches. Pure.
namespace OwnWindowHitTest {

// The window that takes a click at a point, as the main thread sampled it.
struct Recipient {
    std::uint32_t id = 0;
    bool isOwn = false;
    bool operator==(const Recipient&) const = default;
};

struct Result {
    bool isOwn = false;
    // What decided: "eventWindow", "unknownEventWindow", "mouseDownRecipient", "outsideOwnFrames",
    // "pointerHit", "windowOrder", "backgroundOwnFallback", "geometryFallback".
    std::string_view reason;
    bool operator==(const Result&) const = default;
};

// `eventWindow`: the window the event names under the pointer (0 counts as none); `snapshot`: the
// input-window snapshot (the caller asks without idle hold, then with it); `recipient`: a still
// valid recorded recipient; `ownFrames`: the own interactive windows; `ignored`: own windows
// treated as absent (click-through); `elevated`: own floating or non-activating windows.
Result evaluate(std::optional<std::uint32_t> eventWindow, std::int64_t ownPid, const CachedInputWindows* snapshot,
                const std::optional<Recipient>& recipient, std::optional<std::int32_t> frontPid,
                const std::unordered_map<std::uint32_t, platform::Rect>& ownFrames, platform::Point point,
                const std::unordered_set<std::uint32_t>& ignored, const std::unordered_set<std::uint32_t>& elevated);

// False only for a row of the own process whose number is in `ignored`; rows with missing or
// unreadable fields are kept.
bool keepsRow(const platform::WindowRow& row, std::int64_t ownPid, const std::unordered_set<std::uint32_t>& ignored);

} // namespace OwnWindowHitTest

} // namespace morvane
