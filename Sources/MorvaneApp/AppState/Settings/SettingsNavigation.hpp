#pragma once

#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::app {

// The five spaces of the settings window; the raw value is the sidebar row (more has none).
enum class NavSpace : int { home = 0, gestures = 1, mouseScroll = 2, windows = 3, more = 4 };

std::optional<NavSpace> navSpaceFromRaw(std::int64_t raw);

struct SidebarRowSpec {
    std::string_view titleKey;
    std::string_view symbolName;
    NavSpace space;
};
// The four navigation rows, in row order.
const std::array<SidebarRowSpec, 4>& sidebarRowSpecs();
inline constexpr std::string_view moreButtonTitleKey = "settings.nav.v2.more";
inline constexpr std::string_view moreButtonSymbol = "gearshape.fill";

// The sub-tab title keys of a space (none for home).
const std::vector<std::string_view>& subtabTitleKeys(NavSpace space);

// The page a space's sub-tab shows (the sub-tab already brought into range).
SettingsSearchPage pageAt(NavSpace space, std::int64_t subIndex);
// Where a page lives: its space and sub-tab.
std::pair<NavSpace, std::int64_t> locationOf(SettingsSearchPage page);

// Which space and sub-tab the window shows and which sub-tab it remembers per space. Pure: the
// window applies what the operations answer.
struct SettingsNavigationState {
    NavSpace activeSpace = NavSpace::home;
    std::int64_t activeSubIndex = 0;
    std::int64_t gesturesSubIndex = 0;
    std::int64_t mouseScrollSubIndex = 0;
    std::int64_t windowsSubIndex = 0;
    std::int64_t moreSubIndex = 0;

    // Brings the sub-tab into the space's range, remembers it and makes it active; the page to
    // show.
    SettingsSearchPage switchTo(NavSpace space, std::int64_t subIndex);
    // The numbered tabs of older callers (0 rules … 8 home); none for any other number.
    static std::optional<std::pair<NavSpace, std::int64_t>> tabTarget(std::int64_t tab);
    // The more button: the remembered sub-tab when the more space is shown, else sub-tab 0.
    std::pair<NavSpace, std::int64_t> moreButtonTarget() const;
    // A sidebar row chosen: the space at its remembered sub-tab.
    std::pair<NavSpace, std::int64_t> rowTarget(NavSpace space) const;
};

// The sub-tab bar's place in the detail area of a given width: it starts at the left edge of a
// centred column and is as wide as its titles need.
struct SubtabBarGeometry {
    double x = 0;
    double width = 0;
    bool operator==(const SubtabBarGeometry&) const = default;
};
// `titleWidths`: each title's width in the bar's font, already rounded up.
SubtabBarGeometry subtabBarGeometry(double detailWidth, const std::vector<double>& titleWidths);

} // namespace morvane::app
