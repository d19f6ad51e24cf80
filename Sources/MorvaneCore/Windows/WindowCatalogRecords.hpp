#pragma once

#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

// Where a window-server window lives.
enum class WindowCatalogSpaceClassification { activeSpace, inactiveSpaceOnly, notOrderedIn, unknown };
std::string_view toString(WindowCatalogSpaceClassification value);
std::optional<WindowCatalogSpaceClassification> windowCatalogSpaceClassificationFromString(std::string_view raw);

// Which windows are on a current space and which only on others; both empty without space
// information.
struct WindowServerSpaceSnapshot {
    std::unordered_set<platform::WindowID> activeSpaceWindowIDs;
    std::unordered_set<platform::WindowID> inactiveSpaceWindowIDs;
    bool hasSkyLightSpaceInfo = false;
    bool operator==(const WindowServerSpaceSnapshot&) const = default;
};

// One window of the window-server list (window-server coordinates).
struct WindowCatalogServerRow {
    platform::WindowID windowID = 0;
    platform::ProcessID ownerPID = 0;
    std::int64_t layer = 0;
    double alpha = 1;
    platform::Rect frame;
    std::optional<std::string> title;
    std::optional<std::string> ownerName;
    bool isOnScreen = false;
    WindowCatalogSpaceClassification spaceClassification = WindowCatalogSpaceClassification::unknown;
    bool operator==(const WindowCatalogServerRow&) const = default;
};

// One running application.
struct WindowCatalogAppInfo {
    platform::ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    platform::ActivationPolicy activationPolicy = platform::ActivationPolicy::regular;
    bool isHidden = false;
    bool isTerminated = false;
    bool isSwitchable = false;
    bool operator==(const WindowCatalogAppInfo&) const = default;
};

// The accessibility view of one window.
struct WindowCatalogAXWindow {
    platform::WindowID windowID = 0;
    std::optional<std::string> title;
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<platform::Rect> frame;
    bool isMinimized = false;
    bool isFullscreen = false;
    bool isMain = false;
    bool isFocused = false;
    // Read only for system dialogs and dialogs.
    std::optional<bool> isMainSettable;
    bool operator==(const WindowCatalogAXWindow&) const = default;
};

struct WindowCatalogAXQueryResult {
    std::vector<WindowCatalogAXWindow> windows;
    // The list holds every window the application has on the current space.
    bool isAuthoritativeOnActiveSpace = false;
    bool operator==(const WindowCatalogAXQueryResult&) const = default;
};

// What the catalog reads of the platform, as replaceable operations; every one may run on any
// thread, several at once.
struct WindowCatalogEnvironment {
    std::function<std::vector<WindowCatalogServerRow>()> serverWindows;
    std::function<std::vector<WindowCatalogAppInfo>()> runningApps;
    std::function<std::optional<platform::ProcessID>()> frontmostPID;
    std::function<std::optional<platform::Point>()> mouseLocation;
    std::function<std::optional<platform::DisplayID>(platform::Point)> screenIDForPoint;
    std::function<std::optional<platform::DisplayID>(const platform::Rect&)> screenIDForFrame;
    std::function<std::vector<WindowCatalogAXWindow>(platform::ProcessID, double)> axWindows;
    std::function<WindowCatalogAXQueryResult(platform::ProcessID, double)> axQuery;
    std::function<bool(platform::ProcessID, platform::ProcessID)> isRelatedProcess;
    std::optional<WindowCatalogAXWindow> settingsWindow;
    platform::ProcessID ownPID = 0;

    // Operations that ask the platform at call time; in a self-check host the accessibility
    // queries answer nothing.
    static WindowCatalogEnvironment live();
    // The same without the self-check rule. Where the platform lists every managed window in one
    // pass (X11), the window list and the per-application queries come from one such pass per
    // collection instead of one conversation per application.
    static WindowCatalogEnvironment overPlatform();
    // Main thread: the frontmost application and the display geometry read once and frozen, and
    // the process table too unless the snapshot cache follows the notices (it is current then, and
    // the applications are read on the collector's thread); the rest as in `live`.
    static WindowCatalogEnvironment preCapturedOnMain();

    // Live readers, also used by other parts of the switcher.
    static std::vector<WindowCatalogServerRow> readServerWindows(std::optional<WindowServerSpaceSnapshot> snapshot = std::nullopt);
    static std::vector<WindowCatalogAppInfo> readRunningApps();
    // Nothing in a self-check host.
    static WindowCatalogAXQueryResult queryAXWindows(platform::ProcessID pid, double timeout);
    // The query itself, whatever the host.
    static WindowCatalogAXQueryResult readAXWindows(platform::ProcessID pid, double timeout);

    struct DisplayFrame {
        platform::DisplayID displayID = 0;
        platform::Rect quartzFrame;
    };
    static std::optional<platform::DisplayID> displayIDForPoint(platform::Point point, const std::vector<DisplayFrame>& displays);
    static std::optional<platform::DisplayID> displayIDForFrame(const platform::Rect& frame, const std::vector<DisplayFrame>& displays);
};

} // namespace morvane
