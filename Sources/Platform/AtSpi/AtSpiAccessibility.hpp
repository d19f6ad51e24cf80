#pragma once

#include "Platform/Accessibility.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace morvane::platform::atspi {

class AtSpiBus;
class AtSpiEvents;
struct ObjectRef;
struct MenuShortcut;
struct MenuTree;

// Where a window says its menus are exported, read from its X properties.
struct WindowMenuHints {
    std::uint32_t window = 0;
    // _KDE_NET_WM_APPMENU_SERVICE_NAME / _KDE_NET_WM_APPMENU_OBJECT_PATH (com.canonical.dbusmenu).
    std::string dbusMenuService;
    std::string dbusMenuPath;
    // _GTK_UNIQUE_BUS_NAME, _GTK_MENUBAR_OBJECT_PATH, _GTK_APPLICATION_OBJECT_PATH, _GTK_WINDOW_OBJECT_PATH.
    std::string gtkBusName;
    std::string gtkMenuBarPath;
    std::string gtkApplicationPath;
    std::string gtkWindowPath;
    bool operator==(const WindowMenuHints&) const = default;
};

// Where a menu bar is read from. `best` takes the first that answers, in this order.
enum class MenuSource { best, dbusMenu, gtkMenuModel, accessibilityBus };

// The elements inside other applications' windows, over the accessibility bus (AT-SPI 2), and
// the menus applications export on the session bus. The window system's backend owns the
// application and window elements and hands the rest here: an element of this backend is an
// element whose token has `tokenBit` set; its pid is the owning application's.
//
// Every call is a message to the application, bounded by the element's messaging time-out (the
// application element's for calls made on behalf of the application); a batch read is one
// message with one budget. Calls run on the calling thread over its own bus connection, so a hung
// application holds up only the caller that asked it, for at most its budget. When the bus is off
// or missing (as where the desktop reports accessibility off), `available()` is false and every
// call on the accessibility bus answers attributeUnsupported (and the log says why, once); the
// menus an application exports on the session bus are read and run all the same. Thread-safe.
class AtSpiAccessibility {
public:
    static constexpr std::uint64_t tokenBit = std::uint64_t{1} << 40;
    static constexpr double defaultTimeout = 6.0;

    struct Hooks {
        // The window element (of the window system's backend) that shows the top-level element
        // at `frame` of application `pid`; nothing when none does.
        std::function<std::optional<AccessibilityElement>(ProcessID pid, Rect frame, const std::string& title)> windowAt;
        // The menu hints of the windows of `pid`, the one in front first.
        std::function<std::vector<WindowMenuHints>(ProcessID pid)> menuHints;
        // Called on the event thread for every notification an application posts.
        std::function<void(const AccessibilityElement& element, const std::string& notification)> notify;
    };

    // An empty address is DBUS_SESSION_BUS_ADDRESS.
    explicit AtSpiAccessibility(Hooks hooks, std::string sessionBusAddress = {});
    ~AtSpiAccessibility();
    AtSpiAccessibility(const AtSpiAccessibility&) = delete;
    AtSpiAccessibility& operator=(const AtSpiAccessibility&) = delete;

    static bool owns(const AccessibilityElement& element) { return (element.token & tokenBit) != 0; }
    bool available();
    // Why `available()` is false (in English), or nothing when it is true.
    std::optional<std::string> unavailableReason();

    // The messaging time-out of an element, an application element, or (system-wide) the global one.
    AccessibilityError setMessagingTimeout(const AccessibilityElement& element, double seconds);
    double messagingTimeout(const AccessibilityElement& element);

    // The interface's operations for elements this backend owns.
    AccessibilityResult<std::vector<std::string>> attributeNames(const AccessibilityElement& element);
    AccessibilityResult<AccessibilityValue> attributeValue(const AccessibilityElement& element, std::string_view attribute);
    AccessibilityResult<std::vector<AccessibilityValue>> attributeValues(const AccessibilityElement& element,
                                                                         const std::vector<std::string>& attributes,
                                                                         bool stopOnError);
    // AXChildren of an object counted and read in part, without sending the whole list.
    AccessibilityResult<std::size_t> attributeValueCount(const AccessibilityElement& element, std::string_view attribute);
    AccessibilityResult<std::vector<AccessibilityElement>> attributeElements(const AccessibilityElement& element,
                                                                            std::string_view attribute, std::size_t index,
                                                                            std::size_t maxValues);
    AccessibilityResult<bool> isAttributeSettable(const AccessibilityElement& element, std::string_view attribute);
    AccessibilityError setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                         const AccessibilityValue& value);
    AccessibilityResult<std::vector<std::string>> actionNames(const AccessibilityElement& element);
    AccessibilityError performAction(const AccessibilityElement& element, std::string_view action);

    // What the window system's elements take from here, each one message to the application
    // under the application element's time-out (the window element's for `windowChildren`).
    // The deepest element at a point inside the window whose frame is `windowFrame`; nothing when
    // the window itself is the deepest.
    AccessibilityResult<std::optional<AccessibilityElement>> elementAt(ProcessID pid, Point point, Rect windowFrame);
    // The children of the top-level element shown by a window (frame and title as the window
    // system gives them).
    AccessibilityResult<std::vector<AccessibilityElement>> windowChildren(const AccessibilityElement& window, Rect windowFrame,
                                                                         const std::string& title);
    AccessibilityResult<AccessibilityElement> focusedElement(ProcessID pid);
    // The menu items application `pid` shows now, with their boxes, within `timeout` seconds.
    AccessibilityResult<std::vector<ShownMenuItem>> shownMenuItems(ProcessID pid, double timeout);
    AccessibilityResult<AccessibilityElement> menuBar(ProcessID pid, MenuSource source = MenuSource::best);

    // The pid whose application has registered on the bus under `busName` (cached).
    std::optional<ProcessID> processOfBus(const std::string& busName);

    // An element is remembered from the moment it is first met. An application that lives long
    // and makes new objects all the time (a browser's pages) would make that memory grow without
    // end, so past `defaultElementLimit` the oldest are forgotten, a tenth at a time: a handle to
    // one of those then answers invalidUIElement, as one to an element that went away.
    static constexpr std::size_t defaultElementLimit = 50'000;
    void setElementLimit(std::size_t limit);
    std::size_t elementCount();

    struct Object;
    struct MenuNode;
    struct Entry;
    struct BusShortcuts;
    class Facts;

private:
    friend class AtSpiEvents;
    std::optional<std::string> applicationBus(ProcessID pid, std::chrono::steady_clock::time_point deadline);
    void forgetGoneApplications(const std::vector<ObjectRef>& registered);
    AccessibilityElement elementOf(ProcessID pid, const ObjectRef& object);
    // The untitled menu element that holds the items of the menu `object` opens.
    AccessibilityElement submenuOf(ProcessID pid, const ObjectRef& object);
    AccessibilityElement entryElement(ProcessID pid, const std::string& key, int kind, const ObjectRef& object);
    // Under mutex_, after elements are added.
    void keepElementsBounded();
    std::optional<Entry> entryOf(const AccessibilityElement& element);
    std::chrono::steady_clock::time_point deadlineFor(const AccessibilityElement& element);
    std::optional<AccessibilityElement> windowOfTopLevel(class Facts& topLevel);
    AccessibilityResult<AccessibilityValue> objectAttribute(Facts& facts, std::string_view attribute);
    AccessibilityResult<AccessibilityValue> menuAttribute(const Entry& entry, std::string_view attribute);
    AccessibilityResult<AccessibilityValue> submenuAttribute(Facts& opener, std::string_view attribute);

    // Exported menus (AtSpiMenus.cpp).
    AccessibilityResult<std::optional<AccessibilityElement>> dbusMenuBar(ProcessID pid, const WindowMenuHints& hints,
                                                                         std::chrono::steady_clock::time_point deadline);
    AccessibilityResult<std::optional<AccessibilityElement>> gtkMenuBar(ProcessID pid, const WindowMenuHints& hints,
                                                                        std::chrono::steady_clock::time_point deadline);
    AccessibilityResult<std::optional<AccessibilityElement>> accessibilityMenuBar(ProcessID pid,
                                                                                  std::chrono::steady_clock::time_point deadline);
    AccessibilityResult<std::optional<ObjectRef>> accessibilityMenuBarObject(ProcessID pid,
                                                                            std::chrono::steady_clock::time_point deadline);
    // An exported menu model names no shortcut where the application sets its accelerators in
    // code (most do): those of its items come from the same items' key bindings on the
    // accessibility bus, when that is on.
    void addBusShortcuts(ProcessID pid, MenuTree& tree);
    AccessibilityError pressMenu(const Entry& entry, std::chrono::steady_clock::time_point deadline);
    // A menu's title in an exported menu runs no command there, so nothing there opens its menu:
    // the same title's object on the accessibility bus does, by its own press action. Nothing
    // when the bus is off, or has no such title, or the title offers no press action.
    std::optional<ObjectRef> pressableMenuTitle(const Entry& entry, std::chrono::steady_clock::time_point deadline);
    // Gives the nodes of one exported menu their elements (`key` names the menu, the first node
    // is its bar; a node read again under the same key keeps its element); answers the bar's.
    AccessibilityElement storeMenu(ProcessID pid, const std::string& key, std::shared_ptr<MenuTree> tree);

    Hooks hooks_;
    std::unique_ptr<AtSpiBus> bus_;
    std::mutex mutex_;
    std::uint64_t nextToken_ = 1;
    std::map<std::uint64_t, std::shared_ptr<const Entry>> entries_;
    std::map<std::string, std::uint64_t> tokensByKey_;
    std::map<std::string, ProcessID> pidsByBus_;
    // By application bus name (AtSpiMenus.cpp).
    std::map<std::string, std::shared_ptr<const BusShortcuts>> busShortcuts_;
    std::unordered_map<AccessibilityElement, double> timeouts_;
    std::size_t elementLimit_ = defaultElementLimit;
    double globalTimeout_ = defaultTimeout;
    std::mutex eventsMutex_;
    std::unique_ptr<AtSpiEvents> events_;

public:
    // Starts listening for the applications' notifications (once); `notify` receives them.
    void watch();
};

} // namespace morvane::platform::atspi
