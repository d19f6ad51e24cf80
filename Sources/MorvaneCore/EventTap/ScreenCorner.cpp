/*
 * Answers what belongs to a screen corner: its raw name, its two Dock preference keys, its edge
 * region and its display name. These come from one constant table that the small lookups share, so
 * a corner's data stands in one row. The configured actions are not in the table; they are read
 * from and written to a CornerScrollPreferences that the caller owns.
 */
#include "MorvaneCore/EventTap/ScreenCorner.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

namespace {

struct CornerRow {
    std::string_view raw;
    std::string_view cornerKey;
    std::string_view modifierKey;
    EdgeScrollManager::ScreenEdgeRegion region;
    std::string_view nameKey;
};

// The enumerator's number is the index, so the rows must stand in the order of the enum:
// bottomLeft is 2 and takes the third row. Reordering one without the other would hand out another
// corner's keys with no error.
const CornerRow& row(ScreenCorner corner) {
    using Region = EdgeScrollManager::ScreenEdgeRegion;
    static constexpr std::array<CornerRow, 4> rows{{
        {"topLeft", "wvous-tl-corner", "wvous-tl-modifier", Region::topLeftCorner,
         "general.edge_scroll.corner_name.top_left"},
        {"topRight", "wvous-tr-corner", "wvous-tr-modifier", Region::topRightCorner,
         "general.edge_scroll.corner_name.top_right"},
        {"bottomLeft", "wvous-bl-corner", "wvous-bl-modifier", Region::bottomLeftCorner,
         "general.edge_scroll.corner_name.bottom_left"},
        {"bottomRight", "wvous-br-corner", "wvous-br-modifier", Region::bottomRightCorner,
         "general.edge_scroll.corner_name.bottom_right"},
    }};
    return rows[static_cast<std::size_t>(corner)];
}

// Returns a reference into the caller's object, which lets setAction assign one field and leave
// the others alone.
EdgeScrollAction& field(CornerScrollPreferences& preferences, ScreenCorner corner) {
    switch (corner) {
    case ScreenCorner::topLeft: return preferences.topLeft;
    case ScreenCorner::topRight: return preferences.topRight;
    case ScreenCorner::bottomLeft: return preferences.bottomLeft;
    case ScreenCorner::bottomRight: return preferences.bottomRight;
    }
    // Reached only by a number outside the enumerators; a reference must still name some field.
    return preferences.topLeft;
}

} // namespace

std::string_view toString(ScreenCorner corner) { return row(corner).raw; }

// Searches the raw names in the table, so toString and this stay inverse to one another. Empty or
// unknown text gives no corner.
std::optional<ScreenCorner> screenCornerFromRawValue(std::string_view raw) {
    for (auto corner : allScreenCorners) {
        if (row(corner).raw == raw) return corner;
    }
    return std::nullopt;
}

std::string_view dockCornerPreferenceKey(ScreenCorner corner) { return row(corner).cornerKey; }
std::string_view dockModifierPreferenceKey(ScreenCorner corner) { return row(corner).modifierKey; }
EdgeScrollManager::ScreenEdgeRegion edgeRegion(ScreenCorner corner) { return row(corner).region; }
std::string_view displayNameKey(ScreenCorner corner) { return row(corner).nameKey; }
std::string displayName(ScreenCorner corner) { return L10n::tr(displayNameKey(corner)); }

EdgeScrollAction action(const CornerScrollPreferences& preferences, ScreenCorner corner) {
    switch (corner) {
    case ScreenCorner::topLeft: return preferences.topLeft;
    case ScreenCorner::topRight: return preferences.topRight;
    case ScreenCorner::bottomLeft: return preferences.bottomLeft;
    case ScreenCorner::bottomRight: return preferences.bottomRight;
    }
    return EdgeScrollAction::none;
}

void setAction(CornerScrollPreferences& preferences, EdgeScrollAction action, ScreenCorner corner) {
    field(preferences, corner) = action;
}

} // namespace morvane
