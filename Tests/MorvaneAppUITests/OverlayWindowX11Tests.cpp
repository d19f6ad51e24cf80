// An overlay window made with the kit's helper, on a private Xvfb with openbox (no compositing
// manager there): a click at its place reaches the window below, it stays above a normal window,
// and it is never an opaque black full-screen window.
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include "ProbeProcess.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

namespace morvane::app {
namespace {

using morvane::testing::eventually;
using morvane::testing::X11TestSession;

using Probe = morvane::app::testing::ProbeProcess;

// The root window's pixel at (x, y) as 0xRRGGBB.
std::uint32_t rootPixel(xcb_connection_t* c, int x, int y) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr);
    if (!reply) return 0xFFFFFFFF;
    std::uint32_t value = 0;
    const int length = xcb_get_image_data_length(reply);
    std::memcpy(&value, xcb_get_image_data(reply), std::min<int>(length, 4));
    free(reply);
    return value & 0xFFFFFF;
}

// The index among the root's children (bottom to top) of the top-level that holds `window`.
int stackIndex(xcb_connection_t* c, xcb_window_t window) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t w = window;
    while (true) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree) return -1;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root || parent == XCB_NONE) break;
        w = parent;
    }
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int index = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (children[i] == w) index = i;
    free(tree);
    return index;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return a;
}

std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t w, const char* property) {
    std::vector<std::uint32_t> out;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (!reply) return out;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    free(reply);
    return out;
}

bool has(const std::vector<std::uint32_t>& values, std::uint32_t v) { return std::find(values.begin(), values.end(), v) != values.end(); }

// Starts the probe on the session; answers its window, or 0.
xcb_window_t startProbe(X11TestSession& session, Probe& probe, const morvane::testing::TemporaryDirectory& dir, std::vector<std::string> args) {
    probe.log = dir.path() / "probe.log";
    std::vector<std::string> env = {"DISPLAY=" + session.display(), "HOME=" + dir.path().string(), "XDG_RUNTIME_DIR=" + dir.path().string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    args.insert(args.begin(), FENRO_OVERLAY_PROBE);
    probe.pid = morvane::testing::spawnLogged(args, env, probe.log);
    if (probe.pid <= 0) return 0;
    if (!eventually([&] { return probe.output().find("ready window=") != std::string::npos; }, std::chrono::milliseconds(8000))) return 0;
    const std::string out = probe.output();
    return xcb_window_t(std::stoul(out.substr(out.find("window=0x") + 9), nullptr, 16));
}

TEST(OverlayWindowOnX11, APanelTakesClicksButNeverTheFocusAndShowsOnEveryDesktop) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    const auto fixture = session->launchClient("Front", 100, 100, 500, 400, "Front");
    ASSERT_TRUE(eventually([&] { return session->activeWindow() == fixture.window; }));
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    const xcb_window_t panel = startProbe(*session, probe, dir, {"--panel", "--geometry", "200x100+150+150", "--paint", "0,0,200,100"});
    ASSERT_NE(panel, 0u) << probe.output();
    xcb_connection_t* c = session->user();
    // Above; on every desktop (openbox keeps that as the desktop "all" and lists no sticky state
    // among what it supports; a window manager that does must show it).
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const bool wmKnowsSticky = has(cardinals(c, root, "_NET_SUPPORTED"), atom(c, "_NET_WM_STATE_STICKY"));
    EXPECT_TRUE(eventually([&] {
        const auto state = cardinals(c, panel, "_NET_WM_STATE");
        return has(state, atom(c, "_NET_WM_STATE_ABOVE")) && (!wmKnowsSticky || has(state, atom(c, "_NET_WM_STATE_STICKY")));
    }));
    EXPECT_EQ(cardinals(c, panel, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
    // No taskbar entry, nothing in the pager.
    EXPECT_TRUE(eventually([&] {
        const auto state = cardinals(c, panel, "_NET_WM_STATE");
        return has(state, atom(c, "_NET_WM_STATE_SKIP_TASKBAR")) && has(state, atom(c, "_NET_WM_STATE_SKIP_PAGER"));
    }));
    // A click on the panel is the panel's: the window below gets nothing, and keeps the focus.
    session->moveTo(250, 200);
    session->button(1, true);
    session->button(1, false);
    session->sync();
    EXPECT_FALSE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l.rfind("button press", 0) == 0; },
                                             std::chrono::milliseconds(500)));
    EXPECT_EQ(session->activeWindow(), fixture.window);
}

// The AI answer window follows the person to another desktop, above the other windows, and keeps
// its taskbar entry.
TEST(OverlayWindowOnX11, TheAIAnswerWindowIsOnEveryDesktopAndInTheTaskbar) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    xcb_connection_t* c = session->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto send = [&](xcb_window_t window, const char* type, std::uint32_t value) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(c, type);
        message.data.data32[0] = value;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
    };
    send(root, "_NET_NUMBER_OF_DESKTOPS", 3);
    ASSERT_TRUE(eventually([&] { return cardinals(c, root, "_NET_NUMBER_OF_DESKTOPS") == std::vector<std::uint32_t>{3}; }));
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    const xcb_window_t hud = startProbe(*session, probe, dir, {"--ai-answer", "--geometry", "620x480+100+100"});
    ASSERT_NE(hud, 0u) << probe.output();
    EXPECT_TRUE(eventually([&] { return cardinals(c, hud, "_NET_WM_DESKTOP") == std::vector<std::uint32_t>{0xFFFFFFFFu}; }));
    send(root, "_NET_CURRENT_DESKTOP", 2);
    ASSERT_TRUE(eventually([&] { return cardinals(c, root, "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{2}; }));
    const auto viewable = [&] {
        auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, hud), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return shown;
    };
    EXPECT_TRUE(eventually(viewable)) << "still shown on desktop 2";
    EXPECT_EQ(cardinals(c, hud, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
    const auto state = cardinals(c, hud, "_NET_WM_STATE");
    EXPECT_TRUE(has(state, atom(c, "_NET_WM_STATE_ABOVE")));
    EXPECT_FALSE(has(state, atom(c, "_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_FALSE(has(state, atom(c, "_NET_WM_STATE_SKIP_PAGER")));
    EXPECT_TRUE(has(cardinals(c, root, "_NET_CLIENT_LIST"), hud)) << "a managed window, in the window manager's list";
}

// A help popover is rounded: without a compositor its corners show what lies below them, never
// the black of a translucent window that nothing composites.
TEST(OverlayWindowOnX11, AHelpPopoversCornersShowWhatLiesBelowWithoutACompositor) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    ASSERT_NE(startProbe(*session, probe, dir, {"--help-popover", "--geometry", "420x320+300+200"}), 0u) << probe.output();
    const std::string out = probe.output();
    EXPECT_NE(out.find("compositor=0"), std::string::npos) << "this session runs no compositing manager";
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("popover="), "popover=%d,%d,%d,%d", &x, &y, &w, &h), 4) << out;
    ASSERT_GT(w, 40) << out;
    ASSERT_GT(h, 40) << out;
    xcb_connection_t* c = session->user();
    session->sync();
    const std::uint32_t beside = rootPixel(c, x - 3, y + 1);
    ASSERT_NE(beside, 0u) << "the probe's own window lies beside the popover";
    for (const auto& [cx, cy] : {std::pair{x + 1, y + 1}, {x + w - 2, y + 1}, {x + 1, y + h - 2}, {x + w - 2, y + h - 2}}) {
        EXPECT_TRUE(eventually([&] { return rootPixel(c, cx, cy) == beside; })) << std::hex << rootPixel(c, cx, cy) << " at " << std::dec
                                                                                << cx << "," << cy << " beside " << std::hex << beside;
    }
    EXPECT_NE(rootPixel(c, x + w / 2, y + h / 2), 0u) << "the popover itself shows";
}

// A practice window left on another virtual desktop no longer claims its place on the screen: a
// stroke drawn there on the desktop in view is the engine's again.
TEST(OverlayWindowOnX11, APracticeSurfaceCountsOnlyOnTheDesktopInView) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    ASSERT_NE(startProbe(*session, probe, dir, {"--practice-surface", "--geometry", "420x320+300+200"}), 0u) << probe.output();
    ASSERT_NE(probe.output().find("rects=1"), std::string::npos) << probe.output();
    xcb_connection_t* c = session->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto desktops = cardinals(c, root, "_NET_NUMBER_OF_DESKTOPS");
    ASSERT_TRUE(!desktops.empty() && desktops[0] >= 2) << "the window manager offers a second desktop";
    const auto switchTo = [&](std::uint32_t desktop) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root;
        event.type = atom(c, "_NET_CURRENT_DESKTOP");
        event.data.data32[0] = desktop;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    };
    const auto lastCount = [&] {
        const std::string out = probe.output();
        return out.substr(out.rfind("rects=") + 6, 1);
    };
    switchTo(1);
    EXPECT_TRUE(eventually([&] { return lastCount() == "0"; })) << probe.output();
    switchTo(0);
    EXPECT_TRUE(eventually([&] { return lastCount() == "1"; })) << probe.output();
}

// The top-level (a child of the root) that holds `window`, or `window` itself.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_window_t w = window;
    while (true) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree) return w;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root || parent == XCB_NONE) return w;
        w = parent;
    }
}

xcb_window_t inputFocus(xcb_connection_t* c) {
    auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    free(reply);
    return focus;
}

TEST(OverlayWindowOnX11, AKeyPanelBorrowsTheFocusAndGivesItBack) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    const auto fixture = session->launchClient("Front", 100, 100, 500, 400, "Front");
    ASSERT_TRUE(eventually([&] { return session->activeWindow() == fixture.window; }));
    xcb_connection_t* c = session->user();
    ASSERT_TRUE(eventually([&] { return topLevelOf(c, inputFocus(c)) == topLevelOf(c, fixture.window); }));
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    const xcb_window_t panel = startProbe(*session, probe, dir, {"--key-panel", "1500", "--geometry", "300x200+200+200", "--paint", "0,0,300,200"});
    ASSERT_NE(panel, 0u) << probe.output();
    ASSERT_TRUE(eventually([&] { return probe.output().find("focused previous=0x") != std::string::npos; })) << probe.output();
    EXPECT_TRUE(eventually([&] { return topLevelOf(c, inputFocus(c)) == topLevelOf(c, panel); })) << "the panel has the keyboard";
    const std::string out = probe.output();
    const auto previous = std::stoul(out.substr(out.find("previous=0x") + 11), nullptr, 16);
    EXPECT_EQ(topLevelOf(c, xcb_window_t(previous)), topLevelOf(c, fixture.window)) << "it remembered who had it";
    ASSERT_TRUE(eventually([&] { return probe.output().find("restored") != std::string::npos; }, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(eventually([&] { return topLevelOf(c, inputFocus(c)) == topLevelOf(c, fixture.window); })) << "and gave it back";
}

TEST(OverlayWindowOnX11, ClickThroughAboveAndNeverABlackScreen) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    const auto fixture = session->launchClient("Below", 100, 100, 500, 400, "Below");
    session->sync();
    const std::uint32_t desktopBefore = rootPixel(session->user(), 1000, 100);
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    probe.log = dir.path() / "probe.log";
    std::vector<std::string> env = {"DISPLAY=" + session->display(), "HOME=" + dir.path().string(), "XDG_RUNTIME_DIR=" + dir.path().string()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    // A full-screen overlay that paints only a 40-point square.
    probe.pid = morvane::testing::spawnLogged({FENRO_OVERLAY_PROBE, "--geometry", "1280x800+0+0", "--paint", "700,600,40,40"}, env, probe.log);
    ASSERT_GT(probe.pid, 0);
    ASSERT_TRUE(eventually([&] { return probe.output().find("ready window=") != std::string::npos; }, std::chrono::milliseconds(8000)))
        << probe.output();
    const std::string out = probe.output();
    const auto at = out.find("window=0x");
    const xcb_window_t overlay = xcb_window_t(std::stoul(out.substr(at + 9), nullptr, 16));
    EXPECT_NE(out.find("compositor=0"), std::string::npos) << "this session runs no compositing manager";

    // Above the normal window, also after that window is raised.
    xcb_connection_t* c = session->user();
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, fixture.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    session->sync();
    EXPECT_TRUE(eventually([&] { return stackIndex(c, overlay) > stackIndex(c, fixture.window); })) << stackIndex(c, overlay) << " "
                                                                                                   << stackIndex(c, fixture.window);

    // A click where the overlay lies reaches the window below it.
    session->moveTo(300, 300);
    session->button(1, true);
    session->button(1, false);
    session->sync();
    EXPECT_TRUE(X11TestSession::waitForLine(fixture, [](const std::string& l) { return l.rfind("button press 1", 0) == 0; }));

    // Without a compositor the undrawn part is not part of the window: the white fixture shows
    // through (not black), and the painted square shows.
    EXPECT_TRUE(eventually([&] { return rootPixel(c, 720, 620) == 0xFF0000; })) << std::hex << rootPixel(c, 720, 620);
    EXPECT_EQ(rootPixel(c, 300, 300), 0xFFFFFFu);
    EXPECT_EQ(rootPixel(c, 1000, 100), desktopBefore); // the bare desktop is as it was
}

// A click on another program's window, with another client grabbing the pointer over it as the
// program's own tap does: Qt's connection hears of the grab's crossings of the root window and of
// the pointer buttons' state unless the program leaves them out; the modifiers' state it hears of
// either way.
TEST(ToolkitPointerNoticesOnX11, AClickUnderAGrabReachesQtsConnectionOnlyAsAModifierChange) {
    struct Case {
        const char* mode;
        bool quiet;
    } const cases[] = {{"kept", false}, {"left-out", true}};
    for (const auto& c : cases) {
        auto session = X11TestSession::start();
        ASSERT_TRUE(session);
        const auto front = session->launchClient("Front", 100, 100, 500, 400, "Front");
        ASSERT_TRUE(eventually([&] { return session->activeWindow() == front.window; }));
        morvane::testing::TemporaryDirectory dir;
        Probe probe;
        ASSERT_NE(startProbe(*session, probe, dir, {"--pointer-notices", c.mode, "--geometry", "40x40+1000+700"}), 0u) << probe.output();
        xcb_connection_t* user = session->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user)).data->root;
        session->moveTo(300, 300);
        session->sync();
        const auto shift = session->keycodeOf(0xffe1);
        ASSERT_TRUE(shift);
        for (int i = 0; i < 3; ++i) {
            std::free(xcb_grab_pointer_reply(user, xcb_grab_pointer(user, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                                   XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                             nullptr));
            session->button(1, true);
            session->button(1, false);
            xcb_ungrab_pointer(user, XCB_CURRENT_TIME);
            session->key(*shift, true);
            session->key(*shift, false);
            session->sync();
        }
        int crossings = -1, buttons = -1, modifiers = -1;
        EXPECT_TRUE(eventually([&] {
            const std::string out = probe.output();
            const auto at = out.rfind("notices ");
            return at != std::string::npos &&
                   std::sscanf(out.c_str() + at, "notices crossings=%d buttons=%d modifiers=%d", &crossings, &buttons, &modifiers) == 3 &&
                   modifiers >= 6;
        })) << c.mode << "\n" << probe.output();
        // What else was on its way has come by the time the last modifier notice has.
        EXPECT_EQ(crossings == 0, c.quiet) << c.mode << " crossings=" << crossings;
        EXPECT_EQ(buttons == 0, c.quiet) << c.mode << " buttons=" << buttons;
    }
}

// The window manager writes root properties at every click (its stacking list): Qt's connection
// hears of none of them once the program leaves them out, yet still learns of a new work area
// (the screen's available area follows it), and a window it shows after such a change carries
// that change's time, as it does when Qt hears of every change itself.
TEST(ToolkitRootNoticesOnX11, RootChangesReachQtOnlyAsTheWorkAreaAndTheNewestTime) {
    struct Case {
        const char* mode;
        bool quiet;
    } const cases[] = {{"kept", false}, {"left-out", true}};
    for (const auto& c : cases) {
        auto session = X11TestSession::start();
        ASSERT_TRUE(session);
        morvane::testing::TemporaryDirectory dir;
        Probe probe;
        probe.log = dir.path() / "probe.log";
        std::vector<std::string> env = {"DISPLAY=" + session->display(), "HOME=" + dir.path().string(), "XDG_RUNTIME_DIR=" + dir.path().string()};
        probe.pid = morvane::testing::spawnLogged({FENRO_OVERLAY_PROBE, "--root-notices", c.mode}, env, probe.log);
        ASSERT_GT(probe.pid, 0);
        ASSERT_TRUE(eventually([&] { return probe.output().find("ready available ") != std::string::npos; }, std::chrono::milliseconds(8000)))
            << c.mode << "\n" << probe.output();
        // A connection of the test's own hears of each root change, with its time.
        xcb_connection_t* watcher = xcb_connect(session->display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(watcher), 0);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(watcher, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t tick = atom(watcher, "FENRO_TEST_STACKING");
        std::uint32_t lastTime = 0;
        const auto changeRoot = [&](xcb_atom_t property, std::vector<std::uint32_t> values) {
            xcb_change_property(watcher, XCB_PROP_MODE_REPLACE, root, property, XCB_ATOM_CARDINAL, 32, std::uint32_t(values.size()),
                                values.data());
            xcb_flush(watcher);
            while (xcb_generic_event_t* event = xcb_wait_for_event(watcher)) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                const bool ours = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify->atom == property;
                if (ours) lastTime = notify->time;
                std::free(event);
                if (ours) break;
            }
        };
        for (std::uint32_t i = 0; i < 5; ++i) {
            changeRoot(tick, {i});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto told = [&] {
            const std::string out = probe.output();
            const auto at = out.rfind("root told=");
            int n = 0, relayed = 0, times = 0;
            if (at != std::string::npos) std::sscanf(out.c_str() + at, "root told=%d relayed=%d times=%d", &n, &relayed, &times);
            return std::tuple{n, relayed, times};
        };
        if (c.quiet) {
            // The newest time came; the window shown after it carries it.
            ASSERT_TRUE(eventually([&] { return std::get<2>(told()) >= 1 && probe.output().find("shown window=0x") != std::string::npos; }))
                << probe.output();
            ASSERT_TRUE(eventually([&] {
                const std::string out = probe.output();
                const auto shown = xcb_window_t(std::stoul(out.substr(out.rfind("shown window=0x") + 15), nullptr, 16));
                const auto userTime = cardinals(watcher, shown, "_NET_WM_USER_TIME");
                return userTime.size() == 1 && userTime[0] == lastTime;
            })) << "the shown window's _NET_WM_USER_TIME is the newest root change's " << lastTime << "\n" << probe.output();
            EXPECT_EQ(std::get<0>(told()), 0) << probe.output();
        } else {
            EXPECT_TRUE(eventually([&] { return std::get<0>(told()) >= 5; })) << probe.output();
        }
        // A new work area reaches Qt either way.
        changeRoot(atom(watcher, "_NET_WORKAREA"), {0, 24, 1280, 776});
        EXPECT_TRUE(eventually([&] { return probe.output().find("available 0,24,1280,776") != std::string::npos; }))
            << c.mode << "\n" << probe.output();
        EXPECT_EQ(std::get<1>(told()) > 0, c.quiet) << c.mode << "\n" << probe.output();
        xcb_disconnect(watcher);
    }
}

TEST(OverlayWindowPolicy, FlagsPerKind) {
    const auto overlay = OverlayWindowPolicy::overlay(24);
    EXPECT_TRUE(overlay.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(overlay.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(overlay.windowFlags() & Qt::WindowStaysOnTopHint);
    const auto panel = OverlayWindowPolicy::panel(25);
    EXPECT_FALSE(panel.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    const auto keys = OverlayWindowPolicy::keyPanel(25);
    EXPECT_FALSE(keys.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(keys.takesFocus());
    // A window in the window manager's frame, with its buttons, that takes the focus.
    const auto floating = OverlayWindowPolicy::floatingWindow(23);
    EXPECT_FALSE(floating.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput));
    EXPECT_TRUE(floating.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(floating.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(floating.takesFocus());
}

// Every kind stays out of the taskbar and the pager, above the other windows and on every desktop.
TEST(OverlayWindowPolicy, StatesPerKind) {
    const std::vector<std::string> expected{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                            "_NET_WM_STATE_SKIP_PAGER"};
    for (const auto& policy : {OverlayWindowPolicy::overlay(24), OverlayWindowPolicy::panel(25), OverlayWindowPolicy::keyPanel(25)}) {
        const auto states = policy.states();
        EXPECT_EQ(std::vector<std::string>(states.begin(), states.end()), expected) << int(policy.kind);
    }
    const auto floating = OverlayWindowPolicy::floatingWindow(23).states();
    EXPECT_EQ(std::vector<std::string>(floating.begin(), floating.end()), (std::vector<std::string>{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"}))
        << "on every desktop and in the taskbar";
    auto unlisted = OverlayWindowPolicy::panel(25);
    unlisted.sticky = false;
    unlisted.skipsTaskbar = false;
    EXPECT_EQ(unlisted.states().size(), 1u);
}

// The update window's title-bar close button is taken away while the new version is being put
// in place (a close is refused then) and given back with the failure screen's buttons: the close
// function of the window's Motif hints, which the window manager draws the button from (openbox
// keeps its button whatever the hints say; others take it away).
TEST(UpdateProgressWindowOnX11, TheTitleBarCloseButtonGoesWhileTheUpdateIsInstalled) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    morvane::testing::TemporaryDirectory dir;
    Probe probe;
    const xcb_window_t window = startProbe(*session, probe, dir, {"--update-window"});
    ASSERT_NE(window, 0u) << probe.output();
    xcb_connection_t* c = session->user();
    auto closes = [&] {
        const auto hints = cardinals(c, window, "_MOTIF_WM_HINTS");
        if (hints.size() < 2 || !(hints[0] & 1)) return true;
        return (hints[1] & 1) ? !(hints[1] & 32) : (hints[1] & 32) != 0;
    };
    using namespace std::chrono_literals;
    EXPECT_TRUE(closes()) << "downloading: a close is a cancel";
    ASSERT_TRUE(eventually([&] { return probe.output().find("stage installing") != std::string::npos; }, 5000ms)) << probe.output();
    EXPECT_TRUE(eventually([&] { return !closes(); }, 1000ms)) << "installing: no close button";
    ASSERT_TRUE(eventually([&] { return probe.output().find("stage failed") != std::string::npos; }, 5000ms)) << probe.output();
    EXPECT_TRUE(eventually([&] { return closes(); }, 1000ms)) << "failed: a close dismisses";
}

} // namespace
} // namespace morvane::app
