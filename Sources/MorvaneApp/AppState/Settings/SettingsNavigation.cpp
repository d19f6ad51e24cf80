/*
 * Maps between the settings window's spaces, their numbered sub-tabs and the pages they show, and
 * keeps track of where the user is. The target functions only answer with a space and a sub-tab;
 * switchTo is the one operation that changes the state, and it returns the page to show. The
 * sub-tab numbers are shared by the title lists, the page lookup, the location table and the
 * ranges in switchTo, so adding or moving a sub-tab means changing all of them together. The
 * sub-tab bar's geometry is computed separately and uses none of this state.
 */
#include "MorvaneApp/AppState/Settings/SettingsNavigation.hpp"

#include <algorithm>

namespace morvane::app {

// The range is checked before the cast, because casting 7 would give a NavSpace that no case below
// handles.
std::optional<NavSpace> navSpaceFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<NavSpace>(raw);
}

// A row's index equals the raw value of its space: index 2 is mouseScroll, whose value is 2.
// Reordering the rows would break that match.
const std::array<SidebarRowSpec, 4>& sidebarRowSpecs() {
    static const std::array<SidebarRowSpec, 4> rows{{
        {"settings.nav.v2.home", "house.fill", NavSpace::home},
        {"settings.nav.v2.gestures", "hand.draw.fill", NavSpace::gestures},
        {"settings.nav.v2.mouse_scroll", "computermouse.fill", NavSpace::mouseScroll},
        {"settings.nav.v2.windows", "macwindow.on.rectangle", NavSpace::windows},
    }};
    return rows;
}

// A title's position is its sub-tab number, so the third title under more, index 2, belongs to the
// page pageAt gives for 2. The lists are statics, which keeps the returned reference valid after
// the call.
const std::vector<std::string_view>& subtabTitleKeys(NavSpace space) {
    static const std::vector<std::string_view> none;
    static const std::vector<std::string_view> gestures{"settings.subtab.gestures_list", "settings.subtab.gestures_studio"};
    static const std::vector<std::string_view> mouse{"settings.subtab.mouse_scroll", "settings.subtab.mouse_trigger",
                                                     "settings.subtab.mouse_excluded"};
    static const std::vector<std::string_view> windows{"settings.subtab.window_snap", "settings.subtab.window_switcher"};
    static const std::vector<std::string_view> more{"settings.subtab.more_general", "settings.subtab.more_voice",
                                                    "settings.subtab.more_about", "settings.subtab.more_ai"};
    switch (space) {
        case NavSpace::home: return none;
        case NavSpace::gestures: return gestures;
        case NavSpace::mouseScroll: return mouse;
        case NavSpace::windows: return windows;
        case NavSpace::more: return more;
    }
    return none;
}

// Numbers out of range go to the nearest end: windows with -1 gives windowSnap and with 5 gives
// windowSwitcher.
SettingsSearchPage pageAt(NavSpace space, std::int64_t subIndex) {
    using P = SettingsSearchPage;
    switch (space) {
        case NavSpace::home: return P::home;
        case NavSpace::gestures: return subIndex <= 0 ? P::gestures : P::studio;
        case NavSpace::mouseScroll: return subIndex <= 0 ? P::mouseScroll : subIndex == 1 ? P::triggerFeedback : P::excludedApps;
        case NavSpace::windows: return subIndex <= 0 ? P::windowSnap : P::windowSwitcher;
        case NavSpace::more: {
            static constexpr std::array<P, 4> pages{P::general, P::voice, P::about, P::ai};
            // Clamped before the cast, since -1 turned into an unsigned index would land far
            // outside the array.
            return pages[static_cast<std::size_t>(std::clamp<std::int64_t>(subIndex, 0, 3))];
        }
    }
    return P::home;
}

// The reverse of pageAt: studio gives {gestures, 1}, and pageAt on that pair gives studio again.
std::pair<NavSpace, std::int64_t> locationOf(SettingsSearchPage page) {
    using P = SettingsSearchPage;
    // Indexed by the page's numeric value, so the rows must follow the order of the enumerators.
    static constexpr std::array<std::pair<NavSpace, std::int64_t>, 12> table{{
        {NavSpace::home, 0},
        {NavSpace::gestures, 0},
        {NavSpace::gestures, 1},
        {NavSpace::mouseScroll, 0},
        {NavSpace::mouseScroll, 1},
        {NavSpace::mouseScroll, 2},
        {NavSpace::windows, 0},
        {NavSpace::windows, 1},
        {NavSpace::more, 0},
        {NavSpace::more, 1},
        {NavSpace::more, 2},
        {NavSpace::more, 3},
    }};
    (void)P::home;
    return table[static_cast<std::size_t>(page)];
}

// Brings the number into range, stores it for the space and as the active one, and answers with
// the matching page. For gestures and 7 it stores 1 and returns studio; for mouseScroll and 9 it
// stores 2 and returns excludedApps.
SettingsSearchPage SettingsNavigationState::switchTo(NavSpace space, std::int64_t subIndex) {
    activeSpace = space;
    std::int64_t sub = 0;
    switch (space) {
        case NavSpace::gestures:
            sub = subIndex <= 0 ? 0 : 1;
            gesturesSubIndex = sub;
            break;
        case NavSpace::mouseScroll:
            sub = subIndex <= 0 ? 0 : subIndex == 1 ? 1 : 2;
            mouseScrollSubIndex = sub;
            break;
        case NavSpace::windows:
            sub = subIndex <= 0 ? 0 : 1;
            windowsSubIndex = sub;
            break;
        case NavSpace::more:
            sub = std::clamp<std::int64_t>(subIndex, 0, 3);
            // The AI tab is never remembered: the more button then opens About.
            moreSubIndex = std::min<std::int64_t>(sub, 2);
            break;
        // Home has no sub-tabs, so the number is dropped and no remembered value changes.
        case NavSpace::home: sub = 0; break;
    }
    activeSubIndex = sub;
    return pageAt(space, sub);
}

// The tab numbers do not follow the order of spaces or pages, so each is spelled out: 3 leads to
// the AI page and 7 to the window switcher. The state is neither read nor changed.
std::optional<std::pair<NavSpace, std::int64_t>> SettingsNavigationState::tabTarget(std::int64_t tab) {
    switch (tab) {
        case 0: return std::pair{NavSpace::gestures, std::int64_t{0}};
        case 1: return std::pair{NavSpace::gestures, std::int64_t{1}};
        case 2: return std::pair{NavSpace::windows, std::int64_t{0}};
        case 3: return std::pair{NavSpace::more, std::int64_t{3}};
        case 4: return std::pair{NavSpace::more, std::int64_t{1}};
        case 5: return std::pair{NavSpace::more, std::int64_t{0}};
        case 6: return std::pair{NavSpace::more, std::int64_t{2}};
        case 7: return std::pair{NavSpace::windows, std::int64_t{1}};
        case 8: return std::pair{NavSpace::home, std::int64_t{0}};
        default: return std::nullopt;
    }
}

// After the AI page this gives {more, 2}. From another space it gives {more, 0}, even if voice was
// the last sub-tab there.
std::pair<NavSpace, std::int64_t> SettingsNavigationState::moreButtonTarget() const {
    return {NavSpace::more, activeSpace == NavSpace::more ? moreSubIndex : 0};
}

// Answers from the remembered numbers without switching; a space not visited yet gives 0.
std::pair<NavSpace, std::int64_t> SettingsNavigationState::rowTarget(NavSpace space) const {
    switch (space) {
        case NavSpace::gestures: return {space, gesturesSubIndex};
        case NavSpace::mouseScroll: return {space, mouseScrollSubIndex};
        case NavSpace::windows: return {space, windowsSubIndex};
        case NavSpace::more: return {space, moreSubIndex};
        case NavSpace::home: return {space, 0};
    }
    return {space, 0};
}

// Each title takes its width plus 44, and the sum is held between 240 and the column's width. With
// a detail width of 1200 the column is 960 and x is 120; titles of 80 and 100 then give 124 + 144
// = 268. Without titles the width is 240.
SubtabBarGeometry subtabBarGeometry(double detailWidth, const std::vector<double>& titleWidths) {
    double content = 0;
    for (double w : titleWidths) content += w + 44;
    const double column = std::clamp(detailWidth - 48, 622.0, 960.0);
    // For detail widths from 670 to 1008 the column is the width less 48, so x comes out at 24;
    // the lower bound holds it there for narrower areas as well.
    const double x = std::max((detailWidth - column) / 2, 24.0);
    const double width = std::min(std::max(content, 240.0), column);
    return {x, width};
}

} // namespace morvane::app
