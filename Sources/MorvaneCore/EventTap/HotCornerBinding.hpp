#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Foundation/Conflicts/HotCornerAction.hpp"
#include "MorvaneCore/EventTap/ScreenCorner.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// One active system hot corner.
struct HotCornerBinding {
    ScreenCorner corner = ScreenCorner::topLeft;
    HotCornerAction action = *HotCornerAction::fromRawValue(2);
    // As the Dock stores it; 0: no modifier key needed.
    std::int64_t modifierMask = 0;

    // Only such a corner fires when the pointer merely arrives, so only it can collide with scrolling.
    bool triggersWithoutModifier() const { return modifierMask == 0; }
    bool operator==(const HotCornerBinding&) const = default;
};

// A corner where corner scrolling and a modifier-free hot corner both act.
struct HotCornerConflict {
    ScreenCorner corner = ScreenCorner::topLeft;
    // Never none.
    EdgeScrollAction fenroAction = EdgeScrollAction::none;
    HotCornerAction systemAction = *HotCornerAction::fromRawValue(2);
    HotCornerConflictSeverity severity = HotCornerConflictSeverity::warning;

    // Without a severity the system action's own.
    static HotCornerConflict make(ScreenCorner corner, EdgeScrollAction fenroAction, HotCornerAction systemAction,
                                  std::optional<HotCornerConflictSeverity> severity = std::nullopt) {
        return {corner, fenroAction, systemAction, severity.value_or(systemAction.severity())};
    }
    bool operator==(const HotCornerConflict&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::HotCornerBinding> {
    std::size_t operator()(const morvane::HotCornerBinding& binding) const noexcept;
};

template <>
struct std::hash<morvane::HotCornerConflict> {
    std::size_t operator()(const morvane::HotCornerConflict& conflict) const noexcept;
};
