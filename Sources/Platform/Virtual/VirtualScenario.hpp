#pragma once

#include "Platform/Virtual/VirtualDesktop.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace morvane::platform {

// Builds a virtual desktop from a scenario document:
//
//   { "ownPid": 500, "ownApplication": { "bundleIdentifier": "…", "name": "…", "bundlePath": "…" },
//     "displays": [ { "id": 1, "name": "…", "bounds": {"x","y","width","height"}, "visibleBounds": {…},
//                     "safeAreaInsets": {"top","left","bottom","right"}, "backingScale": 2,
//                     "builtIn": true, "brightness": 0.6 } ],
//     "applications": [ { "pid": 1001, "bundleIdentifier": "…", "name": "…", "executablePath": "…",
//                         "bundlePath": "…", "activationPolicy": "regular|accessory|prohibited",
//                         "launchDate": 1.8e9, "parentPid": 1, "hidden": false, "running": true,
//                         "urlSchemes": ["https"], "closeShortcut": {"keyCode": 13, "flags": 1048576},
//                         "windows": [ { "id": 11, "title": "…", "frame": {…}, "layer": 0, "alpha": 1,
//                                        "minimized": false, "visible": true, "spaces": [1],
//                                        "colour": "#RRGGBBAA", "focused": true,
//                                        "ignoresMouseEvents": false, "identifier": "…" } ] } ],
//     "frontmost": "bundle.identifier" or a pid,
//     "pointer": {"x","y"}, "activeSpace": 1,
//     "permissions": { "accessibility": true, "listenEvent": "denied", … } }
//
// Coordinates are window-server coordinates. Windows are listed front to back across the whole
// document. Missing keys take defaults; a present key of the wrong type fails, naming its path.
// An application that is not running is installed only (it can be launched later).
class VirtualScenario {
public:
    static std::expected<void, std::string> apply(const nlohmann::json& scenario, VirtualDesktop& desktop);
    static std::expected<void, std::string> applyFile(const std::filesystem::path& path, VirtualDesktop& desktop);
    // A new desktop (with the document's own pid) with the scenario applied.
    static std::expected<std::shared_ptr<VirtualDesktop>, std::string> makeDesktop(const nlohmann::json& scenario);
    static std::expected<std::shared_ptr<VirtualDesktop>, std::string> makeDesktop(const std::filesystem::path& path);
};

} // namespace morvane::platform
