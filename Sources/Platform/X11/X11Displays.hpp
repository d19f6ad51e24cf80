#pragma once

#include "Platform/Displays.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

namespace morvane::platform::x11 {

class X11Connection;

// The displays as RandR monitors: bounds, the primary one first, the work area the window
// manager publishes (_NET_WORKAREA), and change notices on the main loop. Thread-safe.
class X11Displays final : public Displays, public std::enable_shared_from_this<X11Displays> {
public:
    explicit X11Displays(std::shared_ptr<X11Connection> connection);

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    DisplayID mainDisplayID() const override;
    std::vector<DisplayID> activeDisplays() const override;
    std::optional<Rect> displayBounds(DisplayID id) const override;
    bool isOnline(DisplayID id) const override;
    bool isBuiltIn(DisplayID id) const override;
    std::optional<std::string> displayUUID(DisplayID id) const override;
    // The RandR output the monitor shows on ("eDP-1", "HDMI-1").
    std::optional<std::string> connectorName(DisplayID id) const override;
    ObserverID observeScreenParameters(std::function<void()> handler) override;
    void removeObserver(ObserverID id) override;

    // The event thread's notices: a RandR event, or a root property change (the work area).
    void onEvent(const xcb_generic_event_t& event);

    struct Monitor {
        DisplayID id = 0;
        std::string name;
        // The name of the monitor's first RandR output; empty when it has none.
        std::string connector;
        // The product name the display gives of itself (its EDID), as a person knows the display;
        // empty when it gives none.
        std::string productName;
        Rect bounds;
        Rect workArea;
        bool primary = false;
        bool operator==(const Monitor&) const = default;
    };
    // The display's own name from its EDID block (the monitor-name descriptor), trimmed; none
    // for a block that is no EDID or names nothing.
    static std::optional<std::string> edidMonitorName(std::span<const std::uint8_t> edid);
    // A built-in panel's port: embedded DisplayPort, LVDS or DSI.
    static bool isPanelConnector(std::string_view connector);
    // Reads the monitors again; true when they changed.
    bool refresh();

private:
    std::vector<Monitor> monitors() const;

    std::shared_ptr<X11Connection> connection_;
    VirtualObserverList<std::function<void()>> observers_;
    mutable std::mutex mutex_;
    std::vector<Monitor> monitors_;
};

} // namespace morvane::platform::x11
