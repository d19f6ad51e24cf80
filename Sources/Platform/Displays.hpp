#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/ObserverID.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// A screen as the interface toolkit sees it: interface coordinates, origin at the bottom-left of
// the main display, y growing upward.
struct Screen {
    // The display the screen shows; empty when the platform does not say.
    std::optional<DisplayID> displayID;
    Rect frame;
    // The frame without the menu bar and the dock.
    Rect visibleFrame;
    EdgeInsets safeAreaInsets;
    double backingScale = 1.0;
    std::string localizedName;
    bool operator==(const Screen&) const = default;
};

// The attached displays. Thread-safe.
class Displays {
public:
    virtual ~Displays() = default;

    // The screens in the platform's order, the main display's first.
    virtual std::vector<Screen> screens() const = 0;
    // The screen holding the focused window; the first screen when none is focused.
    virtual std::optional<Screen> mainScreen() const = 0;

    // 0 when no display is attached.
    virtual DisplayID mainDisplayID() const = 0;
    virtual std::vector<DisplayID> activeDisplays() const = 0;
    // Window-server coordinates (top-left origin on the main display); empty for an unknown id.
    virtual std::optional<Rect> displayBounds(DisplayID id) const = 0;
    virtual bool isOnline(DisplayID id) const = 0;
    virtual bool isBuiltIn(DisplayID id) const = 0;
    // A stable identity of the display, empty for an unknown id.
    virtual std::optional<std::string> displayUUID(DisplayID id) const = 0;
    // The name of the video output the display is attached to, as the display server spells it
    // ("eDP-1", "HDMI-1"); empty where the platform does not say.
    virtual std::optional<std::string> connectorName(DisplayID) const { return std::nullopt; }

    // Called on the main loop after the screen list or a screen's geometry changed.
    virtual ObserverID observeScreenParameters(std::function<void()> handler) = 0;
    virtual void removeObserver(ObserverID id) = 0;
};

} // namespace morvane::platform
