#include "MorvaneCore/AppMenus/CloseTargetScope.hpp"

#include <array>

namespace morvane {
namespace {

constexpr std::array<std::string_view, 3> kRaw{"tabOrEditor", "windowOrWorkspace", "allWindows"};

} // namespace

std::string_view toString(CloseTargetScope scope) { return kRaw[static_cast<std::size_t>(scope)]; }

std::optional<CloseTargetScope> closeTargetScopeFromString(std::string_view raw) {
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        if (kRaw[i] == raw) return static_cast<CloseTargetScope>(i);
    }
    return std::nullopt;
}

std::string_view toString(ClickShortcutSource source) {
    switch (source) {
    case ClickShortcutSource::none: return "none";
    case ClickShortcutSource::axMenu: return "axMenu";
    case ClickShortcutSource::tooltip: return "tooltip";
    case ClickShortcutSource::menuCatalog: return "menuCatalog";
    case ClickShortcutSource::inferredTrafficLight: return "inferredTrafficLight";
    }
    return "none";
}

std::optional<ClickShortcutSource> clickShortcutSourceFromString(std::string_view raw) {
    for (auto source : {ClickShortcutSource::none, ClickShortcutSource::axMenu, ClickShortcutSource::tooltip,
                        ClickShortcutSource::menuCatalog, ClickShortcutSource::inferredTrafficLight}) {
        if (toString(source) == raw) return source;
    }
    return std::nullopt;
}

int sourcePriority(ClickShortcutSource source) {
    switch (source) {
    case ClickShortcutSource::axMenu: return 4;
    case ClickShortcutSource::tooltip: return 3;
    case ClickShortcutSource::menuCatalog: return 2;
    case ClickShortcutSource::inferredTrafficLight: return 1;
    case ClickShortcutSource::none: return 0;
    }
    return 0;
}

} // namespace morvane
