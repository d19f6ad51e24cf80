#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/WindowServer.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What an inspection read of the element under a click and its surroundings. Values only: the
// analysis decides from them without asking the application anything more.
struct InspectedElementSnapshot {
    // The attributes of one element. A node read after a deadline carries only its role.
    struct NodeInfo {
        std::string role;
        std::optional<std::string> subrole;
        std::optional<std::string> title;
        std::optional<std::string> description;
        std::optional<std::string> help;
        std::optional<std::string> valueText;
        std::optional<std::string> roleDescription;
        std::optional<std::string> identifier;
        std::vector<std::string> actionNames;
        std::vector<std::string> domClasses;
        std::optional<std::string> menuCmdChar;
        std::int64_t menuCmdModifiers = 0;
        std::optional<std::int64_t> menuCmdVirtualKey;
        std::optional<std::int64_t> menuCmdGlyph;
        bool operator==(const NodeInfo&) const = default;
    };

    std::string bundleIdentifier;
    std::string appName;
    NodeInfo hit;
    std::vector<NodeInfo> ancestors;       // nearest first, up to the application element
    std::vector<NodeInfo> directChildren;  // of the element that will be described
    std::optional<std::string> titleUIElementText;
    std::optional<platform::Rect> windowFrame; // window-server coordinates
    std::optional<platform::Point> clickPoint;
    // The frame the window manager drew around the window at the press, when it was taken then.
    std::optional<platform::WindowServer::WindowDecoration> decoration;
    bool operator==(const InspectedElementSnapshot&) const = default;
};

// The menu commands of the inspected application, as the analysis may ask for them. Click
// teaching may read the menus; passive inspection answers from a fresh cache only.
struct InspectionMenuLookups {
    std::function<std::vector<AppMenuCommand>()> commands;
    std::function<AppMenuLookupResult(const std::string&)> commandForTitle;
    std::function<AppMenuLookupResult(const CanonicalShortcutKey&)> commandForShortcut;
    std::function<std::optional<ShortcutAction>()> closeWindowShortcut;

    // Lookups that know no menu at all.
    static InspectionMenuLookups empty();
    // Lookups over one catalog held in memory.
    static InspectionMenuLookups over(AppMenuCommandCatalog catalog);
};

namespace UIElementInspector {

// What one inspection found under the click: the same facts a captured click records.
using InspectedClick = CapturedClickAction;

} // namespace UIElementInspector

} // namespace morvane
