#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

// Games, virtual machines, remote desktops and 3D/CAD applications of this desktop whose input is
// left alone while the built-in protection is on. A window is known by the names the desktop gives
// it: its desktop entry id, either part of its WM_CLASS, its process or executable name.
namespace BuiltInProtectedAppsCatalog {

enum class Group { games, virtualMachines, design };

struct Application {
    // The name the settings row shows.
    std::string_view name;
    Group group;
    // Lower-case names matched whole.
    std::vector<std::string_view> names;
    // Lower-case beginnings and endings of a name (a Steam game's "steam_app_<id>" class, a Wine
    // program's "<name>.exe", QEMU's "qemu-system-<machine>").
    std::vector<std::string_view> prefixes;
    std::vector<std::string_view> suffixes;
};

// In the order the settings row names them.
const std::vector<Application>& applications();
// Lower-case names matched whole, of every application.
const std::unordered_set<std::string>& defaultBundleIdentifiers();
// The application a candidate (trimmed, lower-cased, a path's last component) is, if any.
const Application* application(std::string_view candidate);
// Whether any candidate is in the catalog.
bool matches(std::span<const std::string_view> candidates);

} // namespace BuiltInProtectedAppsCatalog

// Browsers in which a right-button drag is passed through when the window title names a web
// canvas application or a remote console.
namespace WebCanvasBypassCatalog {

// Lower-case bundle identifiers.
const std::unordered_set<std::string>& browserBundleIdentifiers();
// The factory window-title keywords, in order.
const std::vector<std::string>& defaultKeywords();

bool isBrowserBundle(const std::optional<std::string>& bundleId);
bool shouldBypassRightClickGesture(const std::optional<std::string>& bundleId, const std::optional<std::string>& windowTitle,
                                   bool enabled, const std::vector<std::string>& keywords);

} // namespace WebCanvasBypassCatalog

} // namespace morvane
