#pragma once

#include "Platform/Accessibility.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace morvane::platform::x11 {

class X11Connection;
struct X11Window;

// Application and window elements over the window manager's standard hints. A window element is
// the managed window's id; its position and size are the frame's (extents included) and set
// through _NET_MOVERESIZE_WINDOW; minimized is _NET_WM_STATE_HIDDEN, full screen _NET_WM_STATE;
// main and focused follow _NET_ACTIVE_WINDOW; raising activates with a timestamp. The one
// title-bar button X11 can give is the close button, pressed through _NET_CLOSE_WINDOW (or
// WM_DELETE_WINDOW without it). What lies inside a window (controls, text, the focused element,
// menu bars) comes from the accessibility bus through the application whose pid owns the window
// (atspi::AtSpiAccessibility); without that bus it answers unsupported. Observers are fed by the
// root window's and the managed windows' property and structure notices, and by the
// accessibility bus's events. Thread-safe.
class X11Accessibility final : public Accessibility, public std::enable_shared_from_this<X11Accessibility> {
public:
    // An empty session bus address is DBUS_SESSION_BUS_ADDRESS.
    explicit X11Accessibility(std::shared_ptr<X11Connection> connection, std::string sessionBusAddress = {});
    ~X11Accessibility() override;

    AccessibilityResult<ProcessID> processIdentifier(const AccessibilityElement& element) override;
    AccessibilityError setMessagingTimeout(const AccessibilityElement& element, double seconds) override;
    AccessibilityResult<std::vector<std::string>> attributeNames(const AccessibilityElement& element) override;
    AccessibilityResult<AccessibilityValue> attributeValue(const AccessibilityElement& element, std::string_view attribute) override;
    AccessibilityResult<std::vector<AccessibilityValue>> attributeValues(const AccessibilityElement& element,
                                                                         const std::vector<std::string>& attributes,
                                                                         bool stopOnError) override;
    AccessibilityResult<std::size_t> attributeValueCount(const AccessibilityElement& element, std::string_view attribute) override;
    AccessibilityResult<std::vector<AccessibilityElement>> attributeElements(const AccessibilityElement& element, std::string_view attribute,
                                                                            std::size_t index, std::size_t maxValues) override;
    AccessibilityResult<bool> isAttributeSettable(const AccessibilityElement& element, std::string_view attribute) override;
    AccessibilityError setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                         const AccessibilityValue& value) override;
    AccessibilityResult<std::vector<std::string>> actionNames(const AccessibilityElement& element) override;
    AccessibilityError performAction(const AccessibilityElement& element, std::string_view action) override;
    std::optional<std::string> unavailableReason() override;
    AccessibilityResult<AccessibilityElement> elementAtPosition(const AccessibilityElement& element, Point point) override;
    AccessibilityResult<WindowID> windowNumber(const AccessibilityElement& element) override;
    AccessibilityResult<std::vector<OpenPopUp>> openPopUps() override;
    AccessibilityResult<std::vector<ShownMenuItem>> shownMenuItems(ProcessID pid, double timeout) override;
    AccessibilityResult<std::shared_ptr<AccessibilityObserver>> createObserver(ProcessID pid,
                                                                               AccessibilityObserver::Callback callback) override;

    // The event thread's notices.
    void onEvent(const xcb_generic_event_t& event);

    // Close-button elements carry this bit above the window id.
    static constexpr std::uint64_t closeButtonBit = std::uint64_t{1} << 32;

    class Observer;

    // The part below the windows.
    atspi::AtSpiAccessibility& below() { return *atspi_; }

private:
    enum class Kind { systemWide, application, window, closeButton, below, unknown };
    static Kind kindOf(const AccessibilityElement& element);
    std::optional<X11Window> windowOf(const AccessibilityElement& element);
    std::vector<X11Window> windowsOf(ProcessID pid);
    AccessibilityResult<AccessibilityValue> applicationAttribute(ProcessID pid, std::string_view attribute);
    AccessibilityResult<AccessibilityValue> windowAttribute(const X11Window& window, std::string_view attribute);
    void changeState(xcb_window_t window, bool add, xcb_atom_t state);
    void refresh();
    void deliver(const AccessibilityElement& element, const std::string& notification);
    std::optional<AccessibilityElement> windowShowing(ProcessID pid, Rect frame, const std::string& title);
    std::vector<atspi::WindowMenuHints> menuHints(ProcessID pid);

    std::shared_ptr<X11Connection> connection_;
    std::mutex mutex_;
    std::vector<std::weak_ptr<Observer>> observers_;
    struct Snapshot {
        ProcessID pid = 0;
        Rect frame;
        std::string title;
        bool hidden = false;
    };
    std::map<xcb_window_t, Snapshot> snapshot_;
    xcb_window_t active_ = 0;
    bool watching_ = false;
    SerialQueue queue_{"fenro.x11.accessibility"};
    // Last, so that its event thread ends before anything it calls back into.
    std::unique_ptr<atspi::AtSpiAccessibility> atspi_;
};

} // namespace morvane::platform::x11
