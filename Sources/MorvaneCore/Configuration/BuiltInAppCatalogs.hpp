#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

// Games, CAD, 3D and remote-desktop applications whose input is left alone while the built-in
// protection is on.
namespace BuiltInProtectedAppsCatalog {

// Lower-case bundle identifiers.
const std::unordered_set<std::string>& defaultBundleIdentifiers();
// Whether any candidate (trimmed, lower-cased) is in the catalog.
bool matches(const std::vector<std::string>& candidates);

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
