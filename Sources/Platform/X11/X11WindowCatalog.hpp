#pragma once

#include "Platform/WindowSwitching.hpp"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace morvane::platform::x11 {

class X11Connection;

// The window switcher's view of the window manager: desktops as spaces (_NET_WM_DESKTOP against
// _NET_CURRENT_DESKTOP, a window on every desktop counting as on the current one), activation
// through _NET_CURRENT_DESKTOP then _NET_ACTIVE_WINDOW with a server timestamp, and pictures of
// single windows through the Composite extension with the window's icon (_NET_WM_ICON, else
// the WM_HINTS pixmap and mask) as the fallback. Thread-safe.
class X11WindowSwitching final : public WindowSwitching {
public:
    explicit X11WindowSwitching(std::shared_ptr<X11Connection> connection);

    std::optional<SpaceSnapshot> spaceSnapshot() override;
    bool activateWindowAcrossSpaces(ProcessID pid, WindowID window) override;
    std::optional<std::vector<CatalogWindow>> catalogWindows() override;
    std::optional<WindowID> activeWindow() override;
    // _NET_ACTIVE_WINDOW read from the root, one round trip.
    std::optional<WindowID> activeWindowNow() override;
    // The root's _NET_ACTIVE_WINDOW changes and the unmaps and destroys the event thread has read.
    std::optional<std::uint64_t> activeWindowNotices() override { return activeNotices_.load(std::memory_order_acquire); }
    // A live manager (_NET_SUPPORTING_WM_CHECK) that lists _NET_ACTIVE_WINDOW among _NET_SUPPORTED.
    bool takesActivationRequests() override;
    std::optional<CapturedImage> captureWindow(WindowID window, Size maxSize) override;
    std::optional<CapturedImage> windowIcon(WindowID window, int preferredSide) override;
    // XSETTINGS Net/IconThemeName.
    std::optional<std::string> iconThemeName() override;

    // Every event with a server time keeps the latest one, so requests can carry a real
    // timestamp without waiting for the server.
    void onEvent(const xcb_generic_event_t& event);
    xcb_timestamp_t latestServerTime() const { return latestTime_.load(std::memory_order_relaxed); }

private:
    // The WM_HINTS icon pixmap, its mask applied.
    std::optional<CapturedImage> hintsIcon(WindowID window);

    std::shared_ptr<X11Connection> connection_;
    std::atomic<xcb_timestamp_t> latestTime_{XCB_CURRENT_TIME};
    std::atomic<std::uint64_t> activeNotices_{0};
    // Composite is asked for once.
    std::once_flag compositeOnce_;
    bool hasComposite_ = false;
};

} // namespace morvane::platform::x11
