#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::platform {

// One value of a window-list row. The kind is kept, so a Boolean never reads as a number and a
// number never reads as a Boolean.
struct WindowRowValue {
    using Dictionary = std::map<std::string, std::variant<bool, std::int64_t, double, std::string>, std::less<>>;
    std::variant<bool, std::int64_t, double, std::string, Dictionary> value;

    static WindowRowValue boolean(bool b) { return {b}; }
    static WindowRowValue integer(std::int64_t i) { return {i}; }
    static WindowRowValue number(double d) { return {d}; }
    static WindowRowValue string(std::string s) { return {std::move(s)}; }
    // The bounds dictionary: "X", "Y", "Width", "Height".
    static WindowRowValue bounds(const Rect& rect);

    bool isBoolean() const { return std::holds_alternative<bool>(value); }
    // Numbers only: integers and doubles, never Booleans.
    std::optional<double> asNumber() const;
    std::optional<bool> asBoolean() const;
    std::optional<std::string> asString() const;
    // A bounds dictionary whose four entries are numbers (not Booleans).
    std::optional<Rect> asRect() const;
    bool operator==(const WindowRowValue&) const = default;
};

// Looked up by the key constants below without building a string.
using WindowRow = std::map<std::string, WindowRowValue, std::less<>>;

// The keys of a window-list row.
namespace WindowRowKey {
inline constexpr const char* number = "kCGWindowNumber";
inline constexpr const char* storeType = "kCGWindowStoreType";
inline constexpr const char* layer = "kCGWindowLayer";
inline constexpr const char* bounds = "kCGWindowBounds";
inline constexpr const char* sharingState = "kCGWindowSharingState";
inline constexpr const char* alpha = "kCGWindowAlpha";
inline constexpr const char* ownerPID = "kCGWindowOwnerPID";
inline constexpr const char* memoryUsage = "kCGWindowMemoryUsage";
inline constexpr const char* ownerName = "kCGWindowOwnerName";
inline constexpr const char* name = "kCGWindowName";
inline constexpr const char* isOnscreen = "kCGWindowIsOnscreen";
} // namespace WindowRowKey

// Options of a window-list query; they combine as bits.
namespace WindowListOption {
inline constexpr std::uint32_t all = 0;
inline constexpr std::uint32_t onScreenOnly = 1 << 0;
inline constexpr std::uint32_t onScreenAboveWindow = 1 << 1;
inline constexpr std::uint32_t onScreenBelowWindow = 1 << 2;
inline constexpr std::uint32_t includingWindow = 1 << 3;
inline constexpr std::uint32_t excludeDesktopElements = 1 << 4;
} // namespace WindowListOption

// Window levels are looked up by key, in the window server's numbering of the keys.
enum class WindowLevelKey : int {
    base = 0,
    minimum = 1,
    desktop = 2,
    backstopMenu = 3,
    normal = 4,
    floating = 5,
    tornOffMenu = 6,
    dock = 7,
    mainMenu = 8,
    status = 9,
    modalPanel = 10,
    popUpMenu = 11,
    dragging = 12,
    screenSaver = 13,
    maximum = 14,
    overlay = 15,
    help = 16,
    utility = 17,
    desktopIcon = 18,
    cursor = 19,
    assistiveTechHigh = 20,
};

// One of the program's own windows, as the interface reports it to the window server.
struct OwnWindow {
    std::string title;
    // Window-server coordinates.
    Rect frame;
    int layer = 0;
    double alpha = 1.0;
    bool isVisible = true;
    bool ignoresMouseEvents = false;
    // The interface's name for the window (e.g. "WindowSwitcherHUD").
    std::string identifier;
    bool operator==(const OwnWindow&) const = default;
};

// The window server: the window list, levels, hit testing and spaces. Thread-safe.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    // Rows front to back. `relativeTo` is the window the above/below/including options refer to.
    // The window's name is present only for the program's own windows or with the screen-capture
    // grant, as on a real system.
    virtual std::vector<WindowRow> windowList(std::uint32_t options, WindowID relativeTo = 0) const = 0;
    // The on-screen windows no window manager keeps (they place themselves above the managed
    // ones: menus, tooltips, a capture tool's full-screen selection), front to back, as rows like
    // windowList's; none where every window is managed. Kept up to date as they come and go, so
    // the answer needs no round trip to the server (the tap thread asks at presses).
    virtual std::shared_ptr<const std::vector<WindowRow>> unmanagedWindowList() const { return nullptr; }
    virtual int windowLevel(WindowLevelKey key) const = 0;
    // The frontmost on-screen window containing the point (window-server coordinates).
    virtual std::optional<WindowID> windowAt(Point point) const = 0;

    // The program's own windows.
    virtual WindowID registerOwnWindow(const OwnWindow& window) = 0;
    virtual bool updateOwnWindow(WindowID id, const OwnWindow& window) = 0;
    virtual bool unregisterOwnWindow(WindowID id) = 0;
    virtual std::optional<OwnWindow> ownWindow(WindowID id) const = 0;

    // A number that stays the same while the window list and the own windows stay as they are,
    // so that a reader may keep what it built from them; none when the server cannot tell (the
    // list must then be read again each time).
    virtual std::optional<std::uint64_t> windowsGeneration() const { return std::nullopt; }
    // Has `changed` called, on whichever thread learns of it, each time `windowsGeneration`
    // moves on (the server told of a change, or an own window changed), so that a reader need not
    // look again on a timer to find out. Answers false where no generation is kept; each call adds
    // one more observer, told after the earlier ones.
    virtual bool observeWindowChanges(std::function<void()> changed) {
        (void)changed;
        return false;
    }
    // Runs `work` on the thread that reads the window server's notices, once it is done with the
    // one at hand: short work that follows a click (a read of the window list, a look at a list
    // kept in memory) costs no thread of its own there, and that thread is woken by the click's
    // notices anyway. `work` is taken only when the answer is true; where no such thread runs it
    // is left to the caller.
    virtual bool offerToNoticeReader(std::function<void()>&& work) {
        (void)work;
        return false;
    }
    // Whether every standard window shows its close, minimise and zoom buttons at a fixed place
    // of its top-left corner, so that a click there stands for one of them when the application
    // tells nothing about the point. A window manager draws them where its theme says (on the
    // right, mostly), outside the application's window: there the place tells nothing.
    virtual bool windowButtonsAtFixedTopLeft() const { return true; }
    // What the running window manager tells about itself on the screen (its name and the
    // configuration file it read, where it names them) and how many desktops it keeps: what
    // decides whether it takes a window dragged to the screen edge to another desktop.
    struct WindowManagerFacts {
        // "openbox" when openbox runs (it sets _OB_VERSION); empty for any other.
        std::string name;
        // The configuration file it names (_OB_CONFIG_FILE); empty when it read its default one.
        std::string configFile;
        std::uint32_t desktops = 1;
        bool operator==(const WindowManagerFacts&) const = default;
    };
    virtual std::optional<WindowManagerFacts> windowManagerFacts() const { return std::nullopt; }
    // The frame the window manager draws around the frontmost window at the point, as it reports
    // it (_NET_FRAME_EXTENTS): the frame's outer rectangle and how far it reaches beyond the
    // window's own area on each side; the top extent is the title bar. None where no managed window
    // lies at the point or its frame is not reported.
    struct WindowDecoration {
        Rect frame;
        double left = 0, right = 0, top = 0, bottom = 0;
        // The window it is drawn around and its owner; 0 where not known.
        WindowID window = 0;
        ProcessID pid = 0;
        // On the frame itself (its title bar, a border), outside the window's own area.
        bool onFrame(Point p) const {
            const Rect own{{frame.minX() + left, frame.minY() + top}, {frame.size.width - left - right, frame.size.height - top - bottom}};
            return frame.contains(p) && !own.contains(p);
        }
        // Drawn around the window whose frame (frame included) is `windowFrame`, to within 2 pixels.
        bool drawnAround(const Rect& windowFrame) const {
            return std::abs(frame.minX() - windowFrame.minX()) <= 2 && std::abs(frame.minY() - windowFrame.minY()) <= 2 &&
                   std::abs(frame.maxX() - windowFrame.maxX()) <= 2 && std::abs(frame.maxY() - windowFrame.maxY()) <= 2;
        }
        bool operator==(const WindowDecoration&) const = default;
    };
    virtual std::optional<WindowDecoration> decorationAt(Point) const { return std::nullopt; }
    // The same as it was at a press at `pressedAt` (seconds of raw uptime, the clock input events
    // are stamped on), from the windows as read by then, never waiting on the window server: the
    // window manager may change the press's window before a read could reach the server, and on
    // a loaded machine before the press is even handled. None where what was read by then may no
    // longer hold at the press (a change was told of since).
    virtual std::optional<WindowDecoration> keptDecorationAt(Point point, double pressedAt) const {
        (void)pressedAt;
        return decorationAt(point);
    }

    // Spaces.
    virtual SpaceID activeSpace() const = 0;
    // The spaces a window is on; empty for an unknown window.
    virtual std::vector<SpaceID> spacesOfWindow(WindowID id) const = 0;
};

} // namespace morvane::platform
