#pragma once

#include "Platform/WindowServer.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace morvane::platform {

class VirtualDesktop;
struct VirtualWindow;

// The window list of the virtual desktop, built from its windows front to back.
class VirtualWindowServer final : public WindowServer {
public:
    explicit VirtualWindowServer(std::weak_ptr<VirtualDesktop> desktop);

    std::vector<WindowRow> windowList(std::uint32_t options, WindowID relativeTo = 0) const override;
    int windowLevel(WindowLevelKey key) const override;
    std::optional<WindowID> windowAt(Point point) const override;
    WindowID registerOwnWindow(const OwnWindow& window) override;
    bool updateOwnWindow(WindowID id, const OwnWindow& window) override;
    bool unregisterOwnWindow(WindowID id) override;
    std::optional<OwnWindow> ownWindow(WindowID id) const override;
    SpaceID activeSpace() const override;
    std::vector<SpaceID> spacesOfWindow(WindowID id) const override;

    // The window level of a key, also for callers without a window server.
    static int levelForKey(WindowLevelKey key);

    // As a desktop whose window manager draws the window buttons (the default: the windows' own).
    bool windowButtonsAtFixedTopLeft() const override { return buttonsAtFixedTopLeft_; }
    void setWindowButtonsAtFixedTopLeft(bool fixed) { buttonsAtFixedTopLeft_ = fixed; }
    // What the window manager tells about itself (none by default: it says nothing).
    std::optional<WindowManagerFacts> windowManagerFacts() const override;
    void setWindowManagerFacts(std::optional<WindowManagerFacts> facts);
    // The frame extents (left, right, top, bottom) the window manager reports for every window;
    // none by default (it reports no frame).
    std::optional<WindowDecoration> decorationAt(Point point) const override;
    void setFrameExtents(std::optional<std::array<double, 4>> extents);

private:
    WindowRow row(const VirtualWindow& window, bool onScreen, const std::string& ownerName, bool withName) const;

    std::weak_ptr<VirtualDesktop> desktop_;
    std::atomic<bool> buttonsAtFixedTopLeft_{true};
    mutable std::mutex factsMutex_;
    std::optional<WindowManagerFacts> facts_;
    std::optional<std::array<double, 4>> extents_;
};

} // namespace morvane::platform
