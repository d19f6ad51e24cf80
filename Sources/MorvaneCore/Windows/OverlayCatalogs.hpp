#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace morvane {

// Applications that lay a window over a whole display (display, gamma and shading utilities).
namespace DisplayOverlayCatalog {
bool isKnownDisplayOverlayApp(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName);
// A window-list owner name of one of these applications.
bool isOwnerName(std::string_view ownerName);
}

// Applications whose floating windows let the pointer pass through (notch and island utilities).
namespace PassThroughOverlayCatalog {
bool isKnownPassThroughOverlayApp(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName);
bool isOwnerName(std::string_view ownerName);
}

// Screenshot tools, whose capture windows cover the screen while a shot is taken.
namespace ScreenshotToolCatalog {
const std::unordered_set<std::string>& bundleIdentifiers();
// Whether an application identifier (a desktop entry id here) or a window owner name (WM_CLASS)
// is one of these tools, in any case.
bool isScreenshotTool(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName);
}

} // namespace morvane
