#pragma once

#include "MorvaneCore/ElementReading/ElementSnapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane::UIElementInspector {

// The part of an analysis the close scope reads and may change.
struct CloseScopeState {
    std::string title;
    std::string role;
    std::optional<ShortcutAction> shortcut;
    ClickShortcutSource shortcutSource = ClickShortcutSource::none;
    std::optional<WindowActionType> windowAction;
    std::vector<std::string> menuPath;
    std::optional<CloseTargetScope> actionScope;
    std::optional<ShortcutAction> equivalentMenuShortcut;
};

// What a close-like control closes (a tab, the window, all windows), the application's own
// shortcut for it, and a descriptive title in place of a bare "close" or "×".
void applyCloseScope(CloseScopeState& state, const InspectedElementSnapshot::NodeInfo& target, bool inTab,
                     const std::string& bundleIdentifier, const InspectionMenuLookups& lookups);
// Any of the close, close-tab, close-window and close-all words.
bool isCloseWord(std::string_view title);
bool hasCloseTabDomClass(const InspectedElementSnapshot::NodeInfo& node);

} // namespace morvane::UIElementInspector
