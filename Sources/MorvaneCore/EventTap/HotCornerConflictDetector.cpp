/*
 * Turns the Dock's stored corner settings into bindings and compares them with the corner-scroll
 * settings. Raw integers come in through the two function members, are filtered into bindings and
 * reduced to the corners that fire without a modifier, and these are matched against the scroll
 * action of the same corner. The conflicts found this way then drive the search for free corners
 * and the check of the classic preset. The static methods keep no state and work on the list they
 * are given, so one read of the Dock can answer several questions.
 */
#include "MorvaneCore/EventTap/HotCornerConflictDetector.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "Platform/Platform.hpp"
#include "Platform/PreferenceDomains.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace morvane {

namespace {

// Each corner prefers the other corner of its horizontal edge, then of its vertical edge, then the
// opposite one.
std::array<ScreenCorner, 3> alternatives(ScreenCorner corner) {
    using enum ScreenCorner;
    switch (corner) {
    case topLeft: return {topRight, bottomLeft, bottomRight};
    case topRight: return {topLeft, bottomRight, bottomLeft};
    case bottomLeft: return {bottomRight, topLeft, topRight};
    case bottomRight: return {bottomLeft, topRight, topLeft};
    }
    // Reached only for a value outside the four enumerators; it then gets the order of the top
    // left corner.
    return {topRight, bottomLeft, bottomRight};
}

// A set, so a corner listed twice counts once; the comparison of sizes in
// allCornersOccupiedBySystemHotCorners() depends on that.
std::set<ScreenCorner> modifierFreeCorners(const std::vector<HotCornerBinding>& hotCorners) {
    std::set<ScreenCorner> corners;
    for (const auto& binding : hotCorners) {
        if (binding.triggersWithoutModifier()) corners.insert(binding.corner);
    }
    return corners;
}

} // namespace

HotCornerConflictDetector HotCornerConflictDetector::live() {
    return HotCornerConflictDetector{
        .synchronizePreferences =
            [] {
                const auto services = platform::services();
                if (services->preferenceDomains) services->preferenceDomains->synchronize(dockPreferencesDomain);
            },
        .readPreference = [](std::string_view key) -> std::optional<std::int64_t> {
            const auto services = platform::services();
            // Without a preference service each key reads as unset, so live() finds no hot corners
            // instead of failing.
            if (!services->preferenceDomains) return std::nullopt;
            const auto value = services->preferenceDomains->value(dockPreferencesDomain, key);
            return value ? integerValue(*value) : std::nullopt;
        },
    };
}

HotCornerConflictDetector HotCornerConflictDetector::none() {
    return HotCornerConflictDetector{.synchronizePreferences = {},
                                     .readPreference = [](std::string_view) { return std::optional<std::int64_t>{}; }};
}

std::optional<std::int64_t> HotCornerConflictDetector::integerValue(const platform::PreferenceValue& value) {
    if (auto integer = value.asInteger()) return integer;
    if (auto real = value.asReal()) {
        // The bound lies just under 2^63 (about 9.223e18), so the cast cannot overflow, and
        // isfinite() keeps out NaN and the infinities. 3.0 gives 3, while 3.5 gives nothing.
        if (std::isfinite(*real) && *real == std::trunc(*real) && std::abs(*real) < 9.2e18) {
            return static_cast<std::int64_t>(*real);
        }
        return std::nullopt;
    }
    const std::string* text = value.asString();
    if (!text) return std::nullopt;
    const std::string trimmed = UnicodeText::trimmed(*text);
    std::string_view digits = trimmed;
    // from_chars() takes a minus sign but no plus sign, so the plus is removed by hand. The digit
    // check after it keeps "+-5" from being read as -5.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    }
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // The whole text must be used up: "12px" stops at the p and gives nothing, as do empty text
    // and a number beyond 64 bits.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return parsed;
}

std::vector<HotCornerBinding> HotCornerConflictDetector::readActiveHotCorners() const {
    if (synchronizePreferences) synchronizePreferences();
    std::vector<HotCornerBinding> bindings;
    if (!readPreference) return bindings;
    for (auto corner : allScreenCorners) {
        const auto value = readPreference(dockCornerPreferenceKey(corner));
        // An unset key, 1, 0 and negative values all count as a corner without an action.
        if (!value || *value <= 1) continue;
        const auto action = HotCornerAction::fromRawValue(*value);
        if (!action) continue;
        // A missing modifier key reads as 0, so such a corner counts as one that fires without a
        // modifier.
        bindings.push_back({corner, *action, readPreference(dockModifierPreferenceKey(corner)).value_or(0)});
    }
    return bindings;
}

std::vector<HotCornerConflict> HotCornerConflictDetector::detectConflicts(bool enabled,
                                                                          const CornerScrollPreferences& cornerScroll) const {
    if (!enabled || !cornerScroll.hasAnyConfiguredCorner()) return {};
    return detectConflicts(enabled, cornerScroll, readActiveHotCorners());
}

std::vector<HotCornerConflict> HotCornerConflictDetector::detectConflicts(bool enabled,
                                                                          const CornerScrollPreferences& cornerScroll,
                                                                          const std::vector<HotCornerBinding>& hotCorners) {
    // Tested here too, because this overload is also called directly with bindings that were read
    // before.
    if (!enabled || !cornerScroll.hasAnyConfiguredCorner()) return {};
    std::map<ScreenCorner, HotCornerAction> byCorner;
    for (const auto& binding : hotCorners) {
        // If a list holds two modifier-free bindings for one corner, the later one wins; a binding
        // with a modifier never replaces one without.
        if (binding.triggersWithoutModifier()) byCorner.insert_or_assign(binding.corner, binding.action);
    }
    std::vector<HotCornerConflict> conflicts;
    // Walking the corners and not the bindings gives at most one conflict per corner, in corner
    // order, however the list was sorted.
    for (auto corner : allScreenCorners) {
        const EdgeScrollAction scroll = action(cornerScroll, corner);
        const auto system = byCorner.find(corner);
        if (scroll == EdgeScrollAction::none || system == byCorner.end()) continue;
        conflicts.push_back(HotCornerConflict::make(corner, scroll, system->second));
    }
    return conflicts;
}

bool HotCornerConflictDetector::allCornersOccupiedBySystemHotCorners(const std::vector<HotCornerBinding>& hotCorners) {
    return modifierFreeCorners(hotCorners).size() == allScreenCorners.size();
}

std::vector<ScreenCorner> HotCornerConflictDetector::availableSafeCorners(const CornerScrollPreferences& cornerScroll,
                                                                          const std::vector<HotCornerBinding>& hotCorners) {
    const auto occupied = modifierFreeCorners(hotCorners);
    std::vector<ScreenCorner> free;
    for (auto corner : allScreenCorners) {
        if (!occupied.contains(corner) && action(cornerScroll, corner) == EdgeScrollAction::none) free.push_back(corner);
    }
    return free;
}

std::optional<CornerScrollPreferences> HotCornerConflictDetector::recommendedNonConflictingCorners(
    const CornerScrollPreferences& existing, const std::vector<HotCornerBinding>& hotCorners) {
    auto conflicts = detectConflicts(true, existing, hotCorners);
    if (conflicts.empty()) return std::nullopt;
    const auto safe = availableSafeCorners(existing, hotCorners);
    std::set<ScreenCorner> free(safe.begin(), safe.end());
    if (free.empty()) return std::nullopt;
    // Critical first; within one severity the corner order detectConflicts already gave.
    std::ranges::stable_sort(conflicts, [](const HotCornerConflict& a, const HotCornerConflict& b) {
        // The operands are swapped to sort downwards, from the highest severity to the lowest.
        return b.severity < a.severity;
    });
    CornerScrollPreferences moved = existing;
    bool anyMoved = false;
    for (const auto& conflict : conflicts) {
        const auto options = alternatives(conflict.corner);
        const auto target = std::ranges::find_if(options, [&](ScreenCorner c) { return free.contains(c); });
        // When the free corners run out, the moves made so far are kept and the remaining
        // conflicts stay. With only bottomLeft free and equal conflicts at topLeft and topRight,
        // topLeft moves to bottomLeft, and topRight then finds no target and keeps its action.
        if (target == options.end()) return anyMoved ? std::optional(moved) : std::nullopt;
        // The corner left behind is not added to the free ones, since the system's hot corner
        // still acts there.
        setAction(moved, EdgeScrollAction::none, conflict.corner);
        setAction(moved, conflict.fenroAction, *target);
        free.erase(*target);
        anyMoved = true;
    }
    return moved;
}

std::optional<CornerScrollPreferences> HotCornerConflictDetector::safePreset(const std::vector<HotCornerBinding>& hotCorners,
                                                                             const CornerScrollPreferences& base) {
    CornerScrollPreferences candidate = CornerScrollPreferences::classicPreset();
    // Only the zone size and the direction come from the base; its corner actions are not carried
    // over.
    candidate.cornerZoneSize = base.effectiveCornerZoneSize();
    candidate.invertDirection = base.invertDirection;
    if (detectConflicts(true, candidate, hotCorners).empty()) return candidate;
    // With three or four corners taken by the system, at most one is left, and no move is tried.
    if (modifierFreeCorners(hotCorners).size() < 3) {
        auto moved = recommendedNonConflictingCorners(candidate, hotCorners);
        // Checked again because a move that ran out of free corners still returns a value.
        if (moved && detectConflicts(true, *moved, hotCorners).empty()) return moved;
    }
    return std::nullopt;
}

} // namespace morvane

// Combines the same fields that the defaulted equality compares, so equal bindings hash alike.
std::size_t std::hash<morvane::HotCornerBinding>::operator()(const morvane::HotCornerBinding& binding) const noexcept {
    return morvane::HashCombine{}.add(binding.corner).add(binding.action).add(binding.modifierMask).value;
}

// As for bindings, the four hashed fields are those that equality compares; a hashed field that
// equality ignored would break lookups.
std::size_t std::hash<morvane::HotCornerConflict>::operator()(const morvane::HotCornerConflict& conflict) const noexcept {
    return morvane::HashCombine{}
        .add(conflict.corner)
        .add(conflict.fenroAction)
        .add(conflict.systemAction)
        .add(conflict.severity)
        .value;
}
