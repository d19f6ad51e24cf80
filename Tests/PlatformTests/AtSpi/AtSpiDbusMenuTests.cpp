#include "Platform/Accessibility.hpp"
#include "Platform/AtSpi/AtSpiAccessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Accessibility.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <cstring>
#include <mutex>
#include <thread>

namespace morvane::platform {
namespace {

using testing::AtSpiTestSession;
using testing::X11TestSession;
using Error = AccessibilityError;

// A window's exported menu as a panel reads it (com.canonical.dbusmenu), served on the private
// session bus: "_Edit" fills its items only once it is about to show, as many applications do.
//   Edit: Undo (Ctrl+Z) · separator · Word Wrap (check, on) · Paste (disabled) · a hidden item
class FakeDbusMenu {
public:
    explicit FakeDbusMenu(const std::string& address) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
            sd_bus_start(bus_) < 0)
            return;
        if (sd_bus_add_object_vtable(bus_, nullptr, "/MenuBar", "com.canonical.dbusmenu", vtable, this) < 0) return;
        const char* name = nullptr;
        sd_bus_get_unique_name(bus_, &name);
        name_ = name ? name : "";
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~FakeDbusMenu() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    const std::string& name() const { return name_; }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    static int getLayout(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& menu = *static_cast<FakeDbusMenu*>(self);
        std::int32_t parent = 0, depth = 0;
        sd_bus_message_read(m, "ii", &parent, &depth);
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(m, &reply);
        sd_bus_message_append(reply, "u", 1u);
        if (parent == 0) {
            // The root holds Edit as a child variant.
            sd_bus_message_open_container(reply, 'r', "ia{sv}av");
            sd_bus_message_append(reply, "i", 0);
            sd_bus_message_append(reply, "a{sv}", 0);
            sd_bus_message_open_container(reply, 'a', "v");
            sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            writeEdit(reply, menu.filled_);
            sd_bus_message_close_container(reply);
            sd_bus_message_close_container(reply);
            sd_bus_message_close_container(reply);
        } else {
            writeEdit(reply, menu.filled_);
        }
        const int r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r;
    }
    static void leaf(sd_bus_message* m, std::int32_t id, const std::function<void(sd_bus_message*)>& properties) {
        sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
        sd_bus_message_open_container(m, 'r', "ia{sv}av");
        sd_bus_message_append(m, "i", id);
        sd_bus_message_open_container(m, 'a', "{sv}");
        properties(m);
        sd_bus_message_close_container(m);
        sd_bus_message_append(m, "av", 0);
        sd_bus_message_close_container(m);
        sd_bus_message_close_container(m);
    }
    static void writeEdit(sd_bus_message* m, bool filled);

    static int event(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& menu = *static_cast<FakeDbusMenu*>(self);
        std::int32_t id = 0;
        const char* kind = nullptr;
        sd_bus_message_read(m, "is", &id, &kind);
        {
            std::lock_guard lock(menu.mutex_);
            menu.events_.push_back(std::to_string(id) + " " + (kind ? kind : ""));
        }
        return sd_bus_reply_method_return(m, "");
    }
    static int aboutToShow(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& menu = *static_cast<FakeDbusMenu*>(self);
        std::int32_t id = 0;
        sd_bus_message_read(m, "i", &id);
        const bool changed = id == 1 && !menu.filled_;
        menu.filled_ = true;
        return sd_bus_reply_method_return(m, "b", changed ? 1 : 0);
    }

    static const sd_bus_vtable vtable[];

    sd_bus* bus_ = nullptr;
    std::string name_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> filled_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> events_;
};

const sd_bus_vtable FakeDbusMenu::vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", &FakeDbusMenu::getLayout, 0),
    SD_BUS_METHOD("Event", "isvu", "", &FakeDbusMenu::event, 0),
    SD_BUS_METHOD("AboutToShow", "i", "b", &FakeDbusMenu::aboutToShow, 0),
    SD_BUS_VTABLE_END,
};

void FakeDbusMenu::writeEdit(sd_bus_message* m, bool filled) {
    sd_bus_message_open_container(m, 'r', "ia{sv}av");
    sd_bus_message_append(m, "i", 1);
    sd_bus_message_append(m, "a{sv}", 2, "label", "s", "_Edit", "children-display", "s", "submenu");
    sd_bus_message_open_container(m, 'a', "v");
    if (filled) {
        leaf(m, 2, [](sd_bus_message* p) {
            sd_bus_message_append(p, "{sv}", "label", "s", "_Undo");
            sd_bus_message_open_container(p, 'e', "sv");
            sd_bus_message_append(p, "s", "shortcut");
            sd_bus_message_open_container(p, 'v', "aas");
            sd_bus_message_open_container(p, 'a', "as");
            sd_bus_message_append(p, "as", 2, "Control", "z");
            sd_bus_message_close_container(p);
            sd_bus_message_close_container(p);
            sd_bus_message_close_container(p);
        });
        leaf(m, 3, [](sd_bus_message* p) { sd_bus_message_append(p, "{sv}", "type", "s", "separator"); });
        leaf(m, 4, [](sd_bus_message* p) {
            sd_bus_message_append(p, "{sv}", "label", "s", "Word _Wrap");
            sd_bus_message_append(p, "{sv}", "toggle-type", "s", "checkmark");
            sd_bus_message_append(p, "{sv}", "toggle-state", "i", 1);
        });
        leaf(m, 5, [](sd_bus_message* p) {
            sd_bus_message_append(p, "{sv}", "label", "s", "_Paste");
            sd_bus_message_append(p, "{sv}", "enabled", "b", 0);
        });
        leaf(m, 6, [](sd_bus_message* p) {
            sd_bus_message_append(p, "{sv}", "label", "s", "Hidden");
            sd_bus_message_append(p, "{sv}", "visible", "b", 0);
        });
    }
    sd_bus_message_close_container(m);
    sd_bus_message_close_container(m);
}

void setText(xcb_connection_t* c, xcb_window_t window, const char* name, const std::string& value) {
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_TRUE(atom);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(value.size()), value.data());
    std::free(atom);
    xcb_flush(c);
}

TEST(AtSpiDbusMenuTest, AWindowsExportedMenuIsReadFirstAndPressedThroughItsService) {
    MainLoop::shared().reset();
    auto x11 = X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    FakeDbusMenu menu(bus->sessionBusAddress());
    ASSERT_FALSE(menu.name().empty());
    // A plain X client that names the exported menu on its window, as a toolkit's global-menu
    // support does.
    const auto client = x11->launchClient("Exporter", 100, 100, 400, 300, "Exporter");
    setText(x11->user(), client.window, "_KDE_NET_WM_APPMENU_SERVICE_NAME", menu.name());
    setText(x11->user(), client.window, "_KDE_NET_WM_APPMENU_OBJECT_PATH", "/MenuBar");
    x11->sync();
    auto services = x11::openX11Desktop(x11->display());
    ASSERT_TRUE(services.has_value());
    const auto ax = services->accessibility;
    const auto bar = ax->attributeValue(AccessibilityElement::application(client.pid), "AXMenuBar");
    ASSERT_TRUE(bar && bar->asElement());
    const auto menus = ax->attributeValue(*bar->asElement(), "AXChildren");
    ASSERT_TRUE(menus && menus->asElements() && menus->asElements()->size() == 1);
    const auto edit = menus->asElements()->front();
    EXPECT_EQ(ax->attributeValue(edit, "AXRole"), AccessibilityValue::string("AXMenuBarItem"));
    EXPECT_EQ(ax->attributeValue(edit, "AXTitle"), AccessibilityValue::string("Edit"));
    const auto holder = ax->attributeValue(edit, "AXChildren");
    ASSERT_TRUE(holder && holder->asElements() && holder->asElements()->size() == 1);
    const auto menuOfEdit = holder->asElements()->front();
    EXPECT_EQ(ax->attributeValue(menuOfEdit, "AXRole"), AccessibilityValue::string("AXMenu"));
    const auto items = ax->attributeValue(menuOfEdit, "AXChildren");
    ASSERT_TRUE(items && items->asElements());
    const std::vector<AccessibilityElement> list = *items->asElements();
    std::vector<std::string> rows;
    for (const auto& item : list) {
        const auto values = ax->attributeValues(item, {"AXTitle", "AXMenuItemCmdChar", "AXMenuItemCmdModifiers", "AXEnabled",
                                                       "AXMenuItemMarkChar"},
                                                false);
        ASSERT_TRUE(values && values->size() == 5);
        const auto& v = *values;
        rows.push_back(*v[0].asString() + "|" + (v[1].asString() ? *v[1].asString() : "-") + "|" +
                       (v[2].asNumber() ? std::to_string(int(*v[2].asNumber())) : "-") + "|" +
                       (v[3].asBoolean().value_or(false) ? "on" : "off") + "|" + (v[4].asString() ? *v[4].asString() : "-"));
    }
    // Filled when about to show; the hidden item is left out; the separator is an untitled item.
    EXPECT_EQ(rows, (std::vector<std::string>{"Undo|Z|0|on|-", "|-|-|off|-", "Word Wrap|-|-|on|\u2713", "Paste|-|-|off|-"}));
    const auto undo = list.front();
    EXPECT_EQ(ax->actionNames(undo), (std::vector<std::string>{"AXPress"}));
    EXPECT_EQ(ax->performAction(undo, "AXPress"), Error::success);
    EXPECT_EQ(menu.events(), (std::vector<std::string>{"2 clicked"}));
    EXPECT_NE(ax->performAction(list[3], "AXPress"), Error::success);
    EXPECT_EQ(ax->performAction(edit, "AXPress"), Error::actionUnsupported);
    EXPECT_EQ(menu.events().size(), 1u);
    services = {};
    bus.reset();
    x11.reset();
    MainLoop::shared().reset();
}

} // namespace
} // namespace morvane::platform
