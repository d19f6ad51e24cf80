#pragma once

#include "MorvaneCore/Configuration/CornerScrollPreferences.hpp"
#include "MorvaneCore/EventTap/HotCornerBinding.hpp"
#include "Platform/PreferenceValue.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Reads the system's hot corners from the Dock's preferences (never writing them), reports where
// they collide with corner scrolling, and works out corner-scroll arrangements that avoid them.
struct HotCornerConflictDetector {
    static constexpr std::string_view dockPreferencesDomain = "com.apple.dock";

    // Both thread-safe. `synchronizePreferences` may be empty.
    std::function<void()> synchronizePreferences;
    // The Dock's integer for a key; nothing when unset or unreadable.
    std::function<std::optional<std::int64_t>(std::string_view key)> readPreference;

    // The Dock preferences of the current user, through the installed platform.
    static HotCornerConflictDetector live();
    // Never finds a hot corner.
    static HotCornerConflictDetector none();

    // At most one binding per corner, in corner order.
    std::vector<HotCornerBinding> readActiveHotCorners() const;
    // Against the Dock's current hot corners; reads nothing when there is nothing to collide with.
    std::vector<HotCornerConflict> detectConflicts(bool enabled, const CornerScrollPreferences& cornerScroll) const;

    static std::vector<HotCornerConflict> detectConflicts(bool enabled, const CornerScrollPreferences& cornerScroll,
                                                          const std::vector<HotCornerBinding>& hotCorners);
    static bool allCornersOccupiedBySystemHotCorners(const std::vector<HotCornerBinding>& hotCorners);
    // Corners free of both a modifier-free hot corner and a corner-scroll action, in corner order.
    static std::vector<ScreenCorner> availableSafeCorners(const CornerScrollPreferences& cornerScroll,
                                                          const std::vector<HotCornerBinding>& hotCorners);
    // The conflicting actions moved to free corners (the severest first); nothing when there is no
    // conflict, no free corner, or the first conflict cannot move.
    static std::optional<CornerScrollPreferences> recommendedNonConflictingCorners(
        const CornerScrollPreferences& existing, const std::vector<HotCornerBinding>& hotCorners);
    // The classic preset, moved if needed; nothing unless the result is free of conflicts.
    static std::optional<CornerScrollPreferences> safePreset(const std::vector<HotCornerBinding>& hotCorners,
                                                             const CornerScrollPreferences& base);
    // A stored preference value as an integer: an integer as it is, a whole real number, text
    // holding a decimal integer (optional sign, surrounding white space); anything else nothing.
    static std::optional<std::int64_t> integerValue(const platform::PreferenceValue& value);
};

} // namespace morvane
