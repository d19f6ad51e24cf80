#pragma once

#include "MorvaneCore/Input/CachedInputWindows.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace morvane {

// Whether a press belongs to one of the program's own windows. Pure.
struct OwnWindowHitTest {
    struct Recipient {
        platform::WindowID id = 0;
        bool isOwn = false;
        bool operator==(const Recipient&) const = default;
    };

    // Own windows that accept mouse input, by number (window-server coordinates).
    std::map<platform::WindowID, platform::Rect> interactiveFrames;
    // Own windows treated as absent (click-through overlays).
    std::set<platform::WindowID> ignoredIDs;
    // Own panels and overlays that float or do not activate.
    std::set<platform::WindowID> elevatedOrNonActivatingIDs;

    // (belongs to an own window, reason word: "eventWindow", "unknownEventWindow",
    // "mouseDownRecipient", "outsideOwnFrames", "pointerHit", "windowOrder",
    // "backgroundOwnFallback", "geometryFallback").
    std::pair<bool, std::string> ownsMouseDown(std::optional<platform::WindowID> eventWindow, platform::ProcessID ownPid,
                                               const CachedInputWindows* snapshot, std::optional<Recipient> recipient,
                                               std::optional<platform::ProcessID> frontPid, platform::Point point) const;
    bool keepsRow(const platform::WindowRow& row, platform::ProcessID ownPid) const;
};

} // namespace morvane
