#include "Platform/WindowServer.hpp"
#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11KeyTable.hpp"
#include "Platform/X11/X11Settings.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace morvane::platform::x11 {
namespace {

using testing::X11TestSession;

TEST(X11KeyTable, StoredModifiersTakeTheirPlacesAtTheEdgeAndComeBack) {
    struct Case {
        EventFlags flags;
        std::uint16_t mods;
    };
    for (const Case& c : {Case{EventFlag::command, XModifier::control}, Case{EventFlag::control, XModifier::super},
                          Case{EventFlag::alternate, XModifier::alt}, Case{EventFlag::shift, XModifier::shift},
                          Case{EventFlag::command | EventFlag::shift, XModifier::control | XModifier::shift}}) {
        EXPECT_EQ(xModifiersForFlags(c.flags), c.mods);
        EXPECT_EQ(flagsForXModifiers(c.mods), c.flags);
    }
    // The lock states are not held modifiers: NumLock reads as nothing, CapsLock as alpha shift.
    EXPECT_EQ(flagsForXModifiers(XModifier::numLock), 0u);
    EXPECT_EQ(flagsForXModifiers(XModifier::lock), EventFlag::alphaShift);
}

TEST(X11KeyTable, VirtualKeysMapToTheirCharactersAndBack) {
    struct Case {
        std::uint16_t code;
        std::uint32_t keysym;
    };
    for (const Case& c : {Case{13, XKB_KEY_w}, Case{0, XKB_KEY_a}, Case{29, XKB_KEY_0}, Case{53, XKB_KEY_Escape},
                          Case{55, XKB_KEY_Control_L}, Case{59, XKB_KEY_Super_L}, Case{58, XKB_KEY_Alt_L},
                          Case{123, XKB_KEY_Left}, Case{122, XKB_KEY_F1}}) {
        EXPECT_EQ(keysymForVirtualKey(c.code), c.keysym) << c.code;
        EXPECT_EQ(virtualKeyForKeysym(c.keysym), c.code) << c.code;
    }
    EXPECT_EQ(virtualKeyForKeysym(XKB_KEY_W), 13);
    EXPECT_EQ(keysymForVirtualKey(63), std::nullopt); // fn has no key of its own
    // By place: the key right of Tab is q's place (a on a French layout).
    EXPECT_EQ(virtualKeyForPhysicalKeycode(24), 12);
}

TEST(X11Settings, SettingsAreFoundAmongOthersOfEveryTypeInEitherByteOrder) {
    // Little-endian: "Net/ThemeName" = "Adwaita", "Gtk/Color" (a colour), "Net/DoubleClickTime" = 250.
    std::vector<std::uint8_t> bytes{0, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0};
    auto name = [&](std::uint8_t type, const std::string& n) {
        bytes.insert(bytes.end(), {type, 0, static_cast<std::uint8_t>(n.size()), 0});
        bytes.insert(bytes.end(), n.begin(), n.end());
        while (bytes.size() % 4) bytes.push_back(0);
        bytes.insert(bytes.end(), {1, 0, 0, 0}); // serial
    };
    name(1, "Net/ThemeName");
    bytes.insert(bytes.end(), {7, 0, 0, 0, 'A', 'd', 'w', 'a', 'i', 't', 'a', 0});
    name(2, "Gtk/Color");
    bytes.insert(bytes.end(), 8, 0xFF);
    name(0, "Net/DoubleClickTime");
    bytes.insert(bytes.end(), {250, 0, 0, 0});
    EXPECT_EQ(X11Settings::integerIn(bytes, "Net/DoubleClickTime"), 250);
    EXPECT_EQ(X11Settings::integerIn(bytes, "Net/Missing"), std::nullopt);
    // Texts the same way ("Net/IconThemeName" is one); a setting of the other type is none.
    EXPECT_EQ(X11Settings::textIn(bytes, "Net/ThemeName"), "Adwaita");
    EXPECT_EQ(X11Settings::textIn(bytes, "Net/DoubleClickTime"), std::nullopt);
    EXPECT_EQ(X11Settings::integerIn(bytes, "Net/ThemeName"), std::nullopt);
    EXPECT_EQ(X11Settings::textIn({bytes.begin(), bytes.begin() + 30}, "Net/ThemeName"), std::nullopt);
    // Cut short: nothing, never a read past the end.
    EXPECT_EQ(X11Settings::integerIn({bytes.begin(), bytes.end() - 6}, "Net/DoubleClickTime"), std::nullopt);
    std::vector<std::uint8_t> big{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 4, 'N', 'a', 'm', 'e', 0, 0, 0, 1, 0, 0, 1, 0x2C};
    EXPECT_EQ(X11Settings::integerIn(big, "Name"), 300);
}

TEST(X11Backend, ErrorsOfOurRequestsAreLoggedOnceAndNeverFatal) {
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto backend = X11Backend::open(session->display());
    ASSERT_TRUE(backend) << backend.error();
    auto& connection = *(*backend)->connection();
    // A window that does not exist, twice.
    xcb_map_window(connection.get(), 0x1fffff);
    xcb_map_window(connection.get(), 0x1fffff);
    xcb_flush(connection.get());
    ASSERT_TRUE(testing::eventually([&] { return connection.errorCount() == 2; }));
    EXPECT_EQ(connection.loggedErrorCount(), 1u);
    EXPECT_TRUE((*backend)->isRunning());
}

// Work the desktop connection's reader runs may hold the last hold on the backend (a snapshot of
// the installed services keeps it): let go of there, the backend is stopped from elsewhere, as
// that thread cannot join itself, and the process goes on.
TEST(X11Backend, TheLastHoldLetGoOfInWorkItsReaderRunsStopsItElsewhere) {
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    auto opened = X11Backend::open(session->display());
    ASSERT_TRUE(opened) << opened.error();
    std::shared_ptr<X11Backend> backend = std::move(*opened);
    const auto windowServer = backend->services().windowServer;
    ASSERT_TRUE(windowServer);
    const std::weak_ptr<X11Backend> watched = backend;
    std::atomic<bool> onReader{false}, letGo{false};
    std::function<void()> work = [held = std::move(backend), &onReader, &letGo]() mutable {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        onReader = std::string(name) == "fenro.x11.desk";
        held.reset();
        letGo = true;
    };
    ASSERT_TRUE(windowServer->offerToNoticeReader(std::move(work)));
    ASSERT_TRUE(testing::eventually([&] { return letGo.load(); }));
    EXPECT_TRUE(onReader) << "the work ran on the desktop connection's reader";
    EXPECT_TRUE(watched.expired());
    // The program goes on: another backend opens on the same server and runs.
    auto again = X11Backend::open(session->display());
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE((*again)->isRunning());
}

TEST(X11Desktop, UnreachableDisplayIsAReadableFailure) {
    EXPECT_FALSE(isX11Reachable(":59999"));
    auto services = openX11Desktop(":59999");
    ASSERT_FALSE(services);
    EXPECT_NE(services.error().find(":59999"), std::string::npos) << services.error();
    auto session = X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    EXPECT_TRUE(isX11Reachable(session->display()));
}

} // namespace
} // namespace morvane::platform::x11
