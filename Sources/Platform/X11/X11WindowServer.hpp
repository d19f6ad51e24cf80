#pragma once

#include "Platform/Host/SerialQueue.hpp"
#include "Platform/WindowServer.hpp"

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace morvane::platform::x11 {

class X11Connection;
struct X11Window;

// The window list from the window manager's stacking order, front to back, with frames that
// include the frame extents, levels from the window type and state, and titles. Thread-safe.
class X11WindowServer final : public WindowServer {
public:
    explicit X11WindowServer(std::shared_ptr<X11Connection> connection);
    ~X11WindowServer() override;

    std::vector<WindowRow> windowList(std::uint32_t options, WindowID relativeTo = 0) const override;
    std::shared_ptr<const std::vector<WindowRow>> unmanagedWindowList() const override;
    int windowLevel(WindowLevelKey key) const override;
    std::optional<WindowID> windowAt(Point point) const override;
    WindowID registerOwnWindow(const OwnWindow& window) override;
    bool updateOwnWindow(WindowID id, const OwnWindow& window) override;
    bool unregisterOwnWindow(WindowID id) override;
    std::optional<OwnWindow> ownWindow(WindowID id) const override;
    std::optional<std::uint64_t> windowsGeneration() const override;
    bool observeWindowChanges(std::function<void()> changed) override;
    bool offerToNoticeReader(std::function<void()>&& work) override;
    bool windowButtonsAtFixedTopLeft() const override { return false; }
    std::optional<WindowManagerFacts> windowManagerFacts() const override;
    std::optional<WindowDecoration> decorationAt(Point point) const override;
    std::optional<WindowDecoration> keptDecorationAt(Point point, double pressedAt) const override;
    SpaceID activeSpace() const override;
    std::vector<SpaceID> spacesOfWindow(WindowID id) const override;

    static WindowRow row(const X11Window& window, bool onScreen, const std::string& ownerName);
    // The desktop connection's events: a window that bypasses the window manager mapped, moved or
    // gone has the unmanaged list read again, on a queue of its own (never on the event thread).
    void onEvent(const xcb_generic_event_t& event);

private:
    void refreshUnmanaged();

    std::shared_ptr<X11Connection> connection_;
    // The unmanaged windows as last read: answered without a round trip, so the tap thread may ask.
    mutable std::mutex unmanagedMutex_;
    std::shared_ptr<const std::vector<WindowRow>> unmanaged_ = std::make_shared<const std::vector<WindowRow>>();
    std::vector<xcb_window_t> unmanagedIds_;
    std::atomic<bool> unmanagedReadPending_{false};
    // Its worker ends soon after a reading: the windows no manager lists change rarely, and a
    // thread kept waiting between them would be one more thread for nothing.
    SerialQueue unmanagedQueue_{"fenro.x11.unmanaged-windows", 0.25};
    mutable std::mutex mutex_;
    std::map<WindowID, OwnWindow> ownWindows_;
    WindowID nextOwn_ = 0x7F000001;
    // Bumped under mutex_ with the change it counts; read without it (the window cache asks at
    // every pointer note).
    std::atomic<std::uint64_t> ownChanges_{0};
};

} // namespace morvane::platform::x11
