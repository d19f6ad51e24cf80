#pragma once

// What the accessibility bus backend's files share: its element entries, the facts of one object
// read under one deadline, and the bus's reading helpers.
#if defined(FENRO_HAVE_SDBUS)

#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/AtSpi/AtSpiBus.hpp"
#include "Platform/AtSpi/AtSpiShortcut.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform::atspi {

inline constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* nullPath = "/org/a11y/atspi/null";
inline constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";

// One item of an exported menu (or its bar, the first node).
struct AtSpiAccessibility::MenuNode {
    std::string key;
    std::string title;
    std::optional<MenuShortcut> shortcut;
    bool enabled = true;
    std::optional<bool> toggled;
    bool separator = false;
    // The untitled menu that holds the items of the node above.
    bool container = false;
    int parent = -1;
    std::vector<int> children;
    // How it is pressed: its id in a com.canonical.dbusmenu layout, or its action ("app.new").
    std::int32_t dbusMenuId = -1;
    std::string action;
};

// One exported menu as read, shared by the entries of its nodes.
struct MenuTree {
    MenuSource source = MenuSource::best;
    std::string bus;
    std::string path;
    std::string applicationPath;
    std::string windowPath;
    std::vector<AtSpiAccessibility::MenuNode> nodes;
    std::vector<std::uint64_t> tokens;
};

// The shortcuts the accessibility bus gives the items of an application's menu bar, by their path
// of titles from the bar down, and when they were read.
using ShortcutsByPath = std::map<std::vector<std::string>, MenuShortcut>;
struct AtSpiAccessibility::BusShortcuts {
    ShortcutsByPath byPath;
    Clock::time_point readAt;
};
inline constexpr auto busShortcutBudget = std::chrono::milliseconds(1500);
inline constexpr auto busShortcutLifetime = std::chrono::seconds(30);

// An element is an object on the bus, the menu an object opens (the bus puts a menu's items
// straight under the item that opens it; the platform's menus hold them in an untitled menu
// element of their own), or a node of an exported menu.
struct AtSpiAccessibility::Entry {
    enum class Kind { object, submenu, menu };
    Kind kind = Kind::object;
    ProcessID pid = 0;
    ObjectRef object;
    std::shared_ptr<const MenuTree> tree;
    int index = 0;
};

struct ActionInfo {
    std::string name;
    std::string keyBinding;
};

// The facts of one object, each read at most once, all under one deadline. A time-out or a gone
// object ends the whole read: every later fact answers the same error without a message.
class AtSpiAccessibility::Facts {
public:
    Facts(AtSpiBus& bus, ProcessID pid, ObjectRef object, Deadline deadline)
        : bus_(bus), pid_(pid), object_(std::move(object)), deadline_(deadline) {}

    const ObjectRef& object() const { return object_; }
    ProcessID pid() const { return pid_; }
    Deadline deadline() const { return deadline_; }
    std::optional<AccessibilityError> fatal() const { return fatal_; }

    AccessibilityResult<std::uint32_t> role();
    AccessibilityResult<std::uint64_t> states();
    bool hasState(unsigned bit);
    AccessibilityResult<std::string> name();
    AccessibilityResult<std::string> description();
    AccessibilityResult<std::string> identifier();
    AccessibilityResult<ObjectRef> parent();
    AccessibilityResult<std::vector<ObjectRef>> children();
    // How many children, without sending them; and one of them.
    AccessibilityResult<std::size_t> childCount();
    AccessibilityResult<ObjectRef> childAt(std::size_t index);
    AccessibilityResult<std::vector<std::string>> interfaces();
    bool has(std::string_view interface);
    AccessibilityResult<std::vector<ActionInfo>> actions();
    AccessibilityResult<Rect> extents();
    AccessibilityResult<std::string> localizedRole();
    // The role of the parent (0 when it is the application).
    AccessibilityResult<std::uint32_t> parentRole();

    // One call to the object, under the read's deadline; a fatal error is kept.
    Reply call(const char* interface, const char* member, const Arguments& arguments = {});
    Reply property(const char* interface, const char* name);

private:
    AccessibilityError keep(AccessibilityError error);
    AccessibilityError readProperties();
    AccessibilityError readPropertiesOneByOne();

    AtSpiBus& bus_;
    ProcessID pid_;
    ObjectRef object_;
    Deadline deadline_;
    std::optional<AccessibilityError> fatal_;
    std::optional<AccessibilityResult<std::uint32_t>> role_, parentRole_;
    std::optional<AccessibilityResult<std::uint64_t>> states_;
    std::optional<AccessibilityError> properties_;
    std::string name_, description_, identifier_;
    ObjectRef parent_;
    std::optional<AccessibilityResult<std::vector<ObjectRef>>> children_;
    std::optional<AccessibilityResult<std::vector<std::string>>> interfaces_;
    std::optional<AccessibilityResult<std::vector<ActionInfo>>> actions_;
    std::optional<AccessibilityResult<Rect>> extents_;
};

// Runs the object's press action (its first action named like one: click, press, activate...).
AccessibilityError pressObject(AtSpiAccessibility::Facts& facts);
// Whether the object has such an action.
bool hasPressAction(AtSpiAccessibility::Facts& facts);

// Readers of the bus's common shapes; negative errno on failure.
int readObject(sd_bus_message* message, ObjectRef& object);
int readObjects(sd_bus_message* message, std::vector<ObjectRef>& objects);
// Skips the rest of a container's current value.
bool isNullObject(const ObjectRef& object);

} // namespace morvane::platform::atspi

#endif
