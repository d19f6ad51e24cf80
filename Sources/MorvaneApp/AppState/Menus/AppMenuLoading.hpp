#pragma once

#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"

#include <functional>
#include <optional>
#include <string>

namespace morvane::app {

// The operations the app-menu picker and the batch binding sheet share with the desktop. Each
// has a live default; tests and the gallery pass their own.
struct AppMenuDesktopOperations {
    // Reads an application's full menu catalog; the completion may run on any thread.
    using MenuLoader = std::function<void(const std::string& bundleId, const std::string& appName, bool forceRefresh,
                                          std::function<void(FullMenuLoadOutcome)> completion)>;
    // Starts a closed application without bringing it to the front; the completion runs once on
    // the main loop with whether it came up.
    using AppLauncher = std::function<void(const std::string& bundleId, std::function<void(bool)> completion)>;

    MenuLoader menuLoader;
    AppLauncher appLauncher;
    std::function<void()> openAccessibilitySettings;

    // The engine's menu service, read on its own queue.
    static MenuLoader liveMenuLoader();
    // Launches the application's desktop entry in the background, then waits on the main loop
    // until its menu bar shows up on the accessibility bus (polled every 0.25 s, at most
    // `menuWaitSeconds`), and reports success 0.75 s after the launch at the earliest. Failure is
    // reported at once when no desktop entry is known, and 0.05 s after a failed launch.
    static AppLauncher liveAppLauncher(double menuWaitSeconds = 6);
    // The desktop's accessibility settings (through the permission manager).
    static std::function<void()> liveAccessibilityOpener();
    // Fills every empty member with its live default.
    AppMenuDesktopOperations withDefaults() const;
};

// What the state area of the picker or the sheet shows for a load state: all of it data, so
// that the table of states is tested without a display.
struct AppMenuStatePresentation {
    enum class Tint { secondary, orange };
    bool spinner = false;
    std::string iconSymbol; // empty: no icon
    Tint iconTint = Tint::secondary;
    std::string title;
    bool titleIsSecondary = false;
    std::string subtitle;
    std::string primaryTitle;   // empty: hidden
    std::string secondaryTitle; // empty: hidden
    bool operator==(const AppMenuStatePresentation&) const = default;
};

enum class AppMenuLoadKind { idle, loading, loaded, appNotRunning, emptyMenu, permissionDenied };

// The texts of a state. `appName` names the application in the titles; `forSheet` picks the
// sheet's wording of the not-running explanation; an empty name in the empty-menu state is the
// picker's "no application selected" state.
AppMenuStatePresentation appMenuStatePresentation(AppMenuLoadKind kind, const std::string& appName, bool forSheet);
// The view that replaces an empty filter result.
AppMenuStatePresentation appMenuNoMatchPresentation();

} // namespace morvane::app
