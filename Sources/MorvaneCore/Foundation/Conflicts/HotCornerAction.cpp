#include "MorvaneCore/Foundation/Conflicts/HotCornerAction.hpp"

#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <array>

namespace morvane {

namespace {

struct ActionRow {
    HotCornerAction::Case value;
    std::int64_t raw;
    std::string_view key;
};

constexpr std::array<ActionRow, 10> rows{{
    {HotCornerAction::Case::missionControl, 2, "general.edge_scroll.hot_corner.action.mission_control"},
    {HotCornerAction::Case::applicationWindows, 3, "general.edge_scroll.hot_corner.action.application_windows"},
    {HotCornerAction::Case::showDesktop, 4, "general.edge_scroll.hot_corner.action.show_desktop"},
    {HotCornerAction::Case::startScreenSaver, 5, "general.edge_scroll.hot_corner.action.start_screen_saver"},
    {HotCornerAction::Case::disableScreenSaver, 6, "general.edge_scroll.hot_corner.action.disable_screen_saver"},
    {HotCornerAction::Case::putDisplayToSleep, 10, "general.edge_scroll.hot_corner.action.put_display_to_sleep"},
    {HotCornerAction::Case::launchpad, 11, "general.edge_scroll.hot_corner.action.launchpad"},
    {HotCornerAction::Case::notificationCenter, 12, "general.edge_scroll.hot_corner.action.notification_center"},
    {HotCornerAction::Case::lockScreen, 13, "general.edge_scroll.hot_corner.action.lock_screen"},
    {HotCornerAction::Case::quickNote, 14, "general.edge_scroll.hot_corner.action.quick_note"},
}};

constexpr std::string_view otherKey = "general.edge_scroll.hot_corner.action.other";

} // namespace

std::optional<HotCornerConflictSeverity> hotCornerConflictSeverity(std::int64_t raw) {
    if (raw == 1) return HotCornerConflictSeverity::warning;
    if (raw == 2) return HotCornerConflictSeverity::critical;
    return std::nullopt;
}

std::optional<HotCornerAction> HotCornerAction::fromRawValue(std::int64_t raw) {
    if (raw < 2) return std::nullopt;
    for (const auto& row : rows) {
        if (row.raw == raw) return HotCornerAction(row.value, raw);
    }
    return HotCornerAction(Case::other, raw);
}

HotCornerAction HotCornerAction::named(Case value) {
    for (const auto& row : rows) {
        if (row.value == value) return HotCornerAction(value, row.raw);
    }
    return HotCornerAction(Case::other, 0);
}

HotCornerConflictSeverity HotCornerAction::severity() const {
    return case_ == Case::showDesktop ? HotCornerConflictSeverity::critical : HotCornerConflictSeverity::warning;
}

std::string_view HotCornerAction::displayNameKey() const {
    for (const auto& row : rows) {
        if (row.value == case_) return row.key;
    }
    return otherKey;
}

std::string HotCornerAction::displayName() const { return L10n::tr(displayNameKey()); }

} // namespace morvane

std::size_t std::hash<morvane::HotCornerAction>::operator()(const morvane::HotCornerAction& action) const noexcept {
    return morvane::HashCombine{}.add(action.kind()).add(action.rawValue()).value;
}
