#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11Displays.hpp"
#include "Platform/X11/X11WindowList.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <xcb/randr.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace morvane::platform {
namespace {

using testing::X11TestSession;
using namespace std::chrono_literals;

class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::shared().reset();
        session_ = X11TestSession::start(options());
        ASSERT_TRUE(session_);
        alpha_ = session_->launchClient("Alpha", 100, 100, 400, 300, "Alpha window");
        beta_ = session_->launchClient("Beta", 700, 200, 300, 200, "Beta window");
        ASSERT_NE(alpha_.window, 0u);
        ASSERT_NE(beta_.window, 0u);
        auto services = x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
    }
    void TearDown() override {
        services_ = {};
        session_.reset();
        MainLoop::shared().reset();
    }
    virtual X11TestSession::Options options() const { return {}; }
    // The windows generation once a reading has left it still (the start's notices told).
    std::optional<std::uint64_t> settledGeneration() {
        auto& server = *services_.windowServer;
        std::optional<std::uint64_t> settled;
        const bool still = testing::eventually([&] {
            (void)server.windowList(WindowListOption::all);
            const auto before = server.windowsGeneration();
            std::this_thread::sleep_for(50ms);
            settled = server.windowsGeneration();
            return before == settled;
        });
        return still ? settled : std::nullopt;
    }
    std::optional<ProcessID> frontPid() {
        auto front = services_.workspace->frontmostApplication();
        return front ? std::optional(front->pid) : std::nullopt;
    }

    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client alpha_, beta_;
    Services services_;
};

TEST_F(X11DesktopTest, WindowListFrontmostAndWindowAtMatchTheFixtureWindows) {
    std::vector<WorkspaceNotification> notices;
    services_.workspace->observe([&](const WorkspaceNotification& n) { notices.push_back(n); });
    for (const auto& [front, back] : {std::pair{&alpha_, &beta_}, std::pair{&beta_, &alpha_}}) {
        ASSERT_TRUE(services_.workspace->activate(front->pid));
        ASSERT_TRUE(testing::eventually([&] { return frontPid() == front->pid; }));
        const auto rows = services_.windowServer->windowList(WindowListOption::onScreenOnly);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0].at(WindowRowKey::number).asNumber(), static_cast<double>(front->window));
        EXPECT_EQ(rows[0].at(WindowRowKey::ownerPID).asNumber(), static_cast<double>(front->pid));
        EXPECT_EQ(rows[1].at(WindowRowKey::number).asNumber(), static_cast<double>(back->window));
        EXPECT_TRUE(rows[0].at(WindowRowKey::isOnscreen).asBoolean().value_or(false));
        ASSERT_TRUE(MainLoop::shared().runUntil([&] {
            return std::any_of(notices.begin(), notices.end(), [&](const WorkspaceNotification& n) {
                return n.kind == WorkspaceNotification::Kind::didActivateApplication && n.application &&
                       n.application->pid == front->pid;
            });
        }));
    }
    const auto rows = services_.windowServer->windowList(WindowListOption::all);
    auto rowOf = [&](xcb_window_t window) {
        return *std::find_if(rows.begin(), rows.end(), [&](const WindowRow& row) {
            return row.at(WindowRowKey::number).asNumber() == static_cast<double>(window);
        });
    };
    // The bounds hold the frame: the client area (400 × 300 at 100, 100 plus the title bar) and
    // the window manager's decorations.
    const Rect alphaBounds = *rowOf(alpha_.window).at(WindowRowKey::bounds).asRect();
    EXPECT_EQ(alphaBounds.origin, (Point{100, 100}));
    EXPECT_GT(alphaBounds.size.width, 400);
    EXPECT_GT(alphaBounds.size.height, 300);
    EXPECT_EQ(rowOf(beta_.window).at(WindowRowKey::name).asString(), "Beta window");
    EXPECT_EQ(rowOf(beta_.window).at(WindowRowKey::ownerName).asString(), "Beta");

    EXPECT_EQ(services_.windowServer->windowAt({300, 250}), alpha_.window);
    EXPECT_EQ(services_.windowServer->windowAt({850, 300}), beta_.window);
    EXPECT_EQ(services_.windowServer->windowAt({1200, 750}), std::nullopt);

    const auto apps = services_.workspace->runningApplications();
    auto app = [&](pid_t pid) { return *std::find_if(apps.begin(), apps.end(), [&](const RunningApplication& a) { return a.pid == pid; }); };
    EXPECT_EQ(app(alpha_.pid).bundleIdentifier, "Alpha");
    EXPECT_EQ(app(beta_.pid).bundleIdentifier, "Beta");
    EXPECT_EQ(app(beta_.pid).executablePath, FENRO_X11_FIXTURE);
    EXPECT_EQ(app(beta_.pid).parentPid, getpid());
    EXPECT_TRUE(app(beta_.pid).launchDate.has_value());
    EXPECT_EQ(services_.workspace->applications("Alpha").size(), 1u);
    EXPECT_EQ(services_.workspace->frontmostApplication()->bundleIdentifier, "Beta");
    // Each window is known by its WM_CLASS instance too ("fixture", both windows), in any case.
    EXPECT_TRUE(sameApplicationIdentifier("Alpha", "FIXTURE"));
    EXPECT_TRUE(sameApplicationIdentifier("alpha", "Alpha"));
    EXPECT_FALSE(sameApplicationIdentifier("Alpha", "Beta"));
    EXPECT_EQ(services_.workspace->applications("Fixture").size(), 2u);
}

TEST_F(X11DesktopTest, TheDesktopReadInOneTripAgreesWithItsPartsReadApart) {
    auto connection = x11::X11Connection::open(session_->display());
    ASSERT_TRUE(connection.has_value()) << connection.error();
    for (const auto* front : {&alpha_, &beta_}) {
        ASSERT_TRUE(services_.workspace->activate(front->pid));
        ASSERT_TRUE(testing::eventually([&] { return x11::X11WindowList::activeWindow(**connection) == front->window; }));
        const auto desktop = x11::X11WindowList::readDesktop(**connection);
        EXPECT_EQ(desktop.active, front->window);
        EXPECT_EQ(desktop.currentDesktop, x11::X11WindowList::currentDesktop(**connection));
        EXPECT_EQ(desktop.windows, x11::X11WindowList::read(**connection));
        ASSERT_FALSE(desktop.windows.empty());
        EXPECT_EQ(desktop.windows.front().id, front->window) << "frontmost first";
    }
}

// The windows are kept from the server's notices: what it tells of is read again, one window at a
// time, and what it does not tell of (a property the table does not hold) is kept, unasked.
TEST_F(X11DesktopTest, TheKeptWindowsFollowTheServersNoticesAndAskOnlyAboutWhatChanged) {
    auto backend = x11::X11Backend::open(session_->display());
    ASSERT_TRUE(backend.has_value()) << backend.error();
    auto& connection = *(*backend)->connection();
    const auto gamma = session_->launchClient("Gamma", 300, 480, 200, 150, "Gamma window");
    ASSERT_NE(gamma.window, 0u);
    // Bystanders, so that a full reading stands out from the one or two windows a change touches.
    for (int i = 0; i < 3; ++i) ASSERT_NE(session_->launchClient("Bystander", 40 + 60 * i, 640, 50, 50, "Bystander").window, 0u);
    xcb_connection_t* user = session_->user();
    const auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(user, xcb_intern_atom(user, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    const xcb_atom_t netName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING"), news = atom("FENRO_TEST_NEWS");
    const auto rename = [&](xcb_window_t window, const std::string& title) {
        xcb_change_property(user, XCB_PROP_MODE_REPLACE, window, netName, utf8, 8, static_cast<std::uint32_t>(title.size()), title.data());
        session_->sync();
    };
    const auto find = [&](xcb_window_t id) -> std::optional<x11::X11Window> {
        const auto windows = x11::X11WindowList::read(connection);
        const auto it = std::find_if(windows.begin(), windows.end(), [&](const x11::X11Window& w) { return w.id == id; });
        return it == windows.end() ? std::nullopt : std::optional(*it);
    };
    // Settled: a reading asks nothing once the start's notices are read.
    ASSERT_TRUE(find(gamma.window));
    ASSERT_TRUE(testing::eventually([&] {
        (void)find(alpha_.window);
        const std::uint64_t before = connection.windowsAsked();
        std::this_thread::sleep_for(50ms);
        (void)find(alpha_.window);
        return connection.windowsAsked() == before;
    }));

    // Untold: a property the table does not hold, on a window and on the root. The rename of
    // Beta after them shows they were read, and that only Beta was asked again.
    const std::uint32_t one = 1;
    xcb_change_property(user, XCB_PROP_MODE_REPLACE, alpha_.window, news, XCB_ATOM_CARDINAL, 32, 1, &one);
    xcb_change_property(user, XCB_PROP_MODE_REPLACE, connection.root(), news, XCB_ATOM_CARDINAL, 32, 1, &one);
    std::uint64_t asked = connection.windowsAsked();
    rename(beta_.window, "Beta renamed");
    ASSERT_TRUE(testing::eventually([&] { return find(beta_.window)->title == "Beta renamed"; }));
    EXPECT_EQ(connection.windowsAsked() - asked, 1u) << "only the renamed window is asked again";
    EXPECT_EQ(x11::X11WindowList::readWindow(connection, alpha_.window)->title, "Alpha window");

    // Told: each change shows in the next readings (no reading stays stale), and none of them
    // asks about every window again.
    const Point alphaOrigin = find(alpha_.window)->frame.origin;
    xcb_window_t delta = 0;
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> seen;
    };
    const std::vector<Case> cases{
        {"a move",
         [&] {
             const std::uint32_t place[] = {180, 140};
             xcb_configure_window(user, alpha_.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
             session_->sync();
         },
         [&] { return find(alpha_.window)->frame.origin != alphaOrigin; }},
        {"a rename", [&] { rename(alpha_.window, "Alpha renamed"); }, [&] { return find(alpha_.window)->title == "Alpha renamed"; }},
        {"an unmap",
         [&] {
             xcb_unmap_window(user, gamma.window);
             session_->sync();
         },
         [&] {
             const auto window = find(gamma.window);
             return !window || !window->mapped;
         }},
        {"a destroy",
         [&] {
             xcb_destroy_window(user, beta_.window);
             session_->sync();
         },
         [&] { return !find(beta_.window) && !x11::X11WindowList::readWindow(connection, beta_.window); }},
        {"a new window", [&] { delta = session_->launchClient("Delta", 600, 480, 200, 150, "Delta window").window; },
         [&] { return delta != 0 && find(delta).has_value(); }},
    };
    for (const auto& c : cases) {
        asked = connection.windowsAsked();
        c.change();
        EXPECT_TRUE(testing::eventually(c.seen)) << c.what << " stays unseen";
        // The changed window, and the one the window manager touches in answer (the focus moving
        // on), never all of them; a gone window's frame, which the manager takes down after it,
        // has it asked about no more.
        ASSERT_GE(x11::X11WindowList::read(connection).size(), 4u);
        EXPECT_LE(connection.windowsAsked() - asked, 2u) << c.what << " read more than the changed windows";
    }
}

// What a reader builds from the window list may be kept while the generation stays: it stays
// while nothing is told, and moves with a notice and with a change to the own windows.
TEST_F(X11DesktopTest, TheWindowsGenerationStaysUntilAWindowOrAnOwnWindowChanges) {
    auto& server = *services_.windowServer;
    ASSERT_TRUE(server.windowsGeneration().has_value());
    const auto settled = settledGeneration();
    ASSERT_TRUE(settled);
    const auto rowsBefore = server.windowList(WindowListOption::all);
    EXPECT_EQ(server.windowsGeneration(), settled) << "a reading changes nothing";

    xcb_connection_t* user = session_->user();
    const std::string title = "Alpha retitled";
    auto* reply = xcb_intern_atom_reply(user, xcb_intern_atom(user, 0, 12, "_NET_WM_NAME"), nullptr);
    auto* utf8 = xcb_intern_atom_reply(user, xcb_intern_atom(user, 0, 11, "UTF8_STRING"), nullptr);
    ASSERT_TRUE(reply && utf8);
    xcb_change_property(user, XCB_PROP_MODE_REPLACE, alpha_.window, reply->atom, utf8->atom, 8, static_cast<std::uint32_t>(title.size()), title.data());
    std::free(reply);
    std::free(utf8);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] { return server.windowsGeneration() != settled; })) << "a rename is told";
    const auto rows = server.windowList(WindowListOption::all);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const WindowRow& row) { return row.at(WindowRowKey::name).asString() == title; }));

    const auto beforeOwn = server.windowsGeneration();
    const WindowID own = server.registerOwnWindow(OwnWindow{});
    EXPECT_NE(server.windowsGeneration(), beforeOwn) << "an own window registered";
    const auto registered = server.windowsGeneration();
    OwnWindow changed;
    changed.ignoresMouseEvents = true;
    EXPECT_TRUE(server.updateOwnWindow(own, changed));
    EXPECT_NE(server.windowsGeneration(), registered) << "an own window changed";
}

// A window manager sets its stacking list again at every click, mostly to what it was: that
// leaves the table, and the generation the look under the pointer goes by, as they were. A new
// order is a change.
TEST_F(X11DesktopTest, TheStackingListSetAgainAsItWasKeepsTheGenerationAndANewOrderChangesIt) {
    auto& server = *services_.windowServer;
    const auto settled = settledGeneration();
    ASSERT_TRUE(settled);
    xcb_connection_t* user = session_->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(user)).data->root;
    const std::string name = "_NET_CLIENT_LIST_STACKING";
    auto* atom = xcb_intern_atom_reply(user, xcb_intern_atom(user, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    ASSERT_TRUE(atom);
    const xcb_atom_t stacking = atom->atom;
    std::free(atom);
    std::vector<xcb_window_t> order = session_->stackingOrder();
    ASSERT_GE(order.size(), 2u);
    const auto setStacking = [&](const std::vector<xcb_window_t>& windows) {
        xcb_change_property(user, XCB_PROP_MODE_REPLACE, root, stacking, XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()),
                            windows.data());
        session_->sync();
    };
    for (int click = 0; click < 3; ++click) setStacking(order);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.windowsGeneration(), settled) << "the same order, set again";
    std::ranges::reverse(order);
    setStacking(order);
    EXPECT_TRUE(testing::eventually([&] { return server.windowsGeneration() != settled; })) << "a new order";
}

TEST_F(X11DesktopTest, TheFrontAndTheRunningListFollowTheWindowManagersNotices) {
    ASSERT_TRUE(testing::eventually([&] { return frontPid() == beta_.pid; }));
    ASSERT_EQ(services_.workspace->runningApplications().size(), 2u);
    // Kept between notices, the answers still change with the first notice, well before the
    // running list would age out.
    const auto gamma = session_->launchClient("Gamma", 300, 300, 200, 200, "Gamma window");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::eventually([&] { return frontPid() == gamma.pid; }));
    const auto apps = services_.workspace->runningApplications();
    EXPECT_TRUE(std::any_of(apps.begin(), apps.end(), [&](const RunningApplication& a) { return a.pid == gamma.pid; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    ASSERT_TRUE(services_.workspace->activate(alpha_.pid));
    EXPECT_TRUE(testing::eventually([&] { return frontPid() == alpha_.pid; }));
}

// A window manager that gives the focus to no window when the focused one goes.
class X11DesktopWithoutFocusFallbackTest : public X11DesktopTest {
protected:
    X11TestSession::Options options() const override { return {.focusFallback = false}; }
};

TEST_F(X11DesktopWithoutFocusFallbackTest, TheApplicationWhoseWindowClosedStaysInFrontUntilAWindowIsActive) {
    ASSERT_TRUE(testing::eventually([&] { return frontPid() == beta_.pid; }));
    std::vector<WorkspaceNotification> notices;
    services_.workspace->observe([&](const WorkspaceNotification& n) { notices.push_back(n); });
    session_->closeWindow(beta_.window);
    ASSERT_TRUE(X11TestSession::waitForLine(beta_, [](const std::string& l) { return l == "closed"; }));
    ASSERT_TRUE(MainLoop::shared().runUntil([&] {
        return std::any_of(notices.begin(), notices.end(), [&](const WorkspaceNotification& n) {
            return n.kind == WorkspaceNotification::Kind::didTerminateApplication && n.application && n.application->pid == beta_.pid;
        });
    }));
    ASSERT_EQ(session_->activeWindow(), XCB_NONE);
    const auto front = services_.workspace->frontmostApplication();
    ASSERT_TRUE(front) << "whoever moves the focus on must know whose window left it";
    EXPECT_EQ(front->pid, beta_.pid);
    EXPECT_EQ(front->bundleIdentifier, "Beta");
    EXPECT_TRUE(front->launchDate.has_value());
    EXPECT_TRUE(std::none_of(notices.begin(), notices.end(),
                             [](const WorkspaceNotification& n) { return n.kind == WorkspaceNotification::Kind::didActivateApplication; }));

    ASSERT_TRUE(services_.workspace->activate(alpha_.pid));
    EXPECT_TRUE(testing::eventually([&] { return frontPid() == alpha_.pid; }));
}

// Brought forward, an application shows its frontmost window on screen; a minimised one above it
// stays minimised, and only an application with every window minimised has one restored.
TEST_F(X11DesktopWithoutFocusFallbackTest, ActivatingAnApplicationLeavesItsMinimisedWindowsMinimised) {
    // Two windows of this process, the second above the first.
    auto* c = session_->user();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto open = [&](int x) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(x), 150, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        session_->sync();
        EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == w; }));
        return w;
    };
    const auto first = open(100), second = open(500);
    const auto own = static_cast<ProcessID>(::getpid());
    const auto viewable = [c](xcb_window_t w) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool answer = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return answer;
    };
    const auto bringForward = [&](xcb_window_t expected) {
        ASSERT_TRUE(services_.workspace->activate(beta_.pid));
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == beta_.window; }));
        ASSERT_TRUE(services_.workspace->activate(own));
        EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == expected; }))
            << "active 0x" << std::hex << session_->activeWindow() << " (first 0x" << first << ", second 0x" << second << ")";
    };

    session_->minimiseWindow(second);
    ASSERT_TRUE(testing::eventually([&] { return !viewable(second); }));
    ASSERT_NO_FATAL_FAILURE(bringForward(first));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(viewable(second)) << "the minimised window stays minimised";

    // With both minimised, the frontmost of them (the first, raised since) comes back.
    session_->minimiseWindow(first);
    ASSERT_TRUE(testing::eventually([&] { return !viewable(first); }));
    ASSERT_NO_FATAL_FAILURE(bringForward(first));
    EXPECT_TRUE(testing::eventually([&] { return viewable(first); }));
    EXPECT_FALSE(viewable(second));
    xcb_destroy_window(c, first);
    xcb_destroy_window(c, second);
    session_->sync();
}

TEST_F(X11DesktopTest, DisplayAddedWithRandRIsAnnounced) {
    ASSERT_EQ(services_.displays->screens().size(), 1u);
    EXPECT_EQ(services_.displays->displayBounds(services_.displays->mainDisplayID()), (Rect{{0, 0}, {1280, 800}}));
    int announced = 0;
    services_.displays->observeScreenParameters([&] { ++announced; });
    ASSERT_TRUE(session_->runTool({"xrandr", "--display", session_->display(), "--setmonitor", "SIDE", "640/160x400/100+640+400", "none"}));
    ASSERT_TRUE(MainLoop::shared().runUntil([&] { return announced > 0; }));
    const auto screens = services_.displays->screens();
    ASSERT_EQ(screens.size(), 2u);
    const auto side = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.localizedName == "SIDE"; });
    ASSERT_NE(side, screens.end());
    EXPECT_EQ(services_.displays->displayBounds(*side->displayID), (Rect{{640, 400}, {640, 400}}));
    // Interface coordinates count from the bottom of the main display.
    EXPECT_EQ(side->frame, (Rect{{640, 0}, {640, 400}}));
    // The port a display hangs on: Xvfb's one output; none for a monitor over no output.
    const auto whole = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.localizedName == "screen"; });
    ASSERT_NE(whole, screens.end());
    EXPECT_EQ(services_.displays->connectorName(*whole->displayID), "screen");
    EXPECT_EQ(services_.displays->connectorName(*side->displayID), std::nullopt);
    EXPECT_FALSE(services_.displays->isBuiltIn(*whole->displayID));
}

// An EDID block of 128 bytes whose monitor-name descriptor (tag 0xFC) at `at` holds `name`
// (line feed after it, blanks to the end), and a serial-number descriptor beside it.
std::vector<std::uint8_t> edidNaming(std::string_view name, std::size_t at = 72) {
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[54 + 3] = 0xFF;
    for (std::size_t i = 0; i < 13; ++i) edid[54 + 5 + i] = static_cast<std::uint8_t>('0' + i % 10);
    edid[at + 3] = 0xFC;
    for (std::size_t i = 0; i < 13; ++i) {
        edid[at + 5 + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : i == name.size() ? 0x0A : 0x20;
    }
    return edid;
}

TEST(X11DisplaysTest, TheDisplaysOwnNameIsReadFromItsEDID) {
    EXPECT_EQ(x11::X11Displays::edidMonitorName(edidNaming("DELL U2720Q")), "DELL U2720Q");
    EXPECT_EQ(x11::X11Displays::edidMonitorName(edidNaming("LG ULTRAFINE")), "LG ULTRAFINE") << "in the third descriptor";
    EXPECT_EQ(x11::X11Displays::edidMonitorName(edidNaming("13 characters")), "13 characters") << "no line feed when it fills";
    EXPECT_EQ(x11::X11Displays::edidMonitorName(edidNaming(" Spaced ", 108)), "Spaced");
    EXPECT_EQ(x11::X11Displays::edidMonitorName(edidNaming("")), std::nullopt) << "an empty name names nothing";
    auto noName = edidNaming("Gone");
    noName[72 + 3] = 0xFE; // an unspecified text, not the name
    EXPECT_EQ(x11::X11Displays::edidMonitorName(noName), std::nullopt);
    auto notEDID = edidNaming("Gone");
    notEDID[1] = 0x00;
    EXPECT_EQ(x11::X11Displays::edidMonitorName(notEDID), std::nullopt);
    const auto whole = edidNaming("Short");
    EXPECT_EQ(x11::X11Displays::edidMonitorName(std::span(whole).first(100)), std::nullopt) << "a cut block";
}

TEST_F(X11DesktopTest, ADisplayIsShownByTheNameItsEDIDGivesAndKeptByItsPort) {
    // The server's one output says it is a "Studio Screen"; the person reads that name (in the
    // brightness messages), while the display stays the same display under its port's name.
    xcb_connection_t* c = xcb_connect(session_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* resources = xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr);
    ASSERT_NE(resources, nullptr);
    ASSERT_GT(xcb_randr_get_screen_resources_current_outputs_length(resources), 0);
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
    std::free(resources);
    auto* interned = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr);
    ASSERT_NE(interned, nullptr);
    const auto edid = edidNaming("Studio Screen");
    auto* error = xcb_request_check(c, xcb_randr_change_output_property_checked(c, output, interned->atom, XCB_ATOM_INTEGER, 8,
                                                                                  XCB_PROP_MODE_REPLACE, 128, edid.data()));
    std::free(interned);
    EXPECT_EQ(error, nullptr);
    std::free(error);
    xcb_disconnect(c);

    int announced = 0;
    services_.displays->observeScreenParameters([&] { ++announced; });
    ASSERT_TRUE(session_->runTool({"xrandr", "--display", session_->display(), "--setmonitor", "SIDE", "640/160x400/100+640+400", "none"}));
    ASSERT_TRUE(MainLoop::shared().runUntil([&] { return announced > 0; }));
    const auto screens = services_.displays->screens();
    const auto named = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.localizedName == "Studio Screen"; });
    ASSERT_NE(named, screens.end());
    EXPECT_EQ(services_.displays->connectorName(*named->displayID), "screen");
    EXPECT_EQ(services_.displays->displayUUID(*named->displayID), "screen") << "the display is still known by its port";
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [](const Screen& s) { return s.localizedName == "SIDE"; }))
        << "a monitor over no output keeps its own name";
}

TEST_F(X11DesktopTest, CaptureReadsTheFixturesWhiteWindow) {
    auto image = services_.screenCapture->captureRegion({{150, 200}, {20, 10}});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 20);
    EXPECT_EQ(image->height, 10);
    EXPECT_EQ(image->pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_FALSE(services_.screenCapture->captureRegion({{5000, 5000}, {10, 10}}));
}

// An application started from its desktop entry runs the entry's own command, not the desktop's
// opener, which hands a desktop entry to a text editor wherever no desktop environment claims it.
TEST_F(X11DesktopTest, OpeningADesktopEntryRunsItsCommand) {
    morvane::testing::TemporaryDirectory dir;
    const auto marker = dir.path() / "started";
    const auto entry = dir.path() / "org.example.Marker.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Marker\nExec=sh -c \"echo \\\\$0 > '" << marker.string()
                         << "'\" %U\n";
    bool answered = false;
    std::optional<WorkspaceError> error;
    services_.workspace->openApplication(entry.string(), false, [&](std::optional<RunningApplication>, std::optional<WorkspaceError> e) {
        answered = true;
        error = e;
    });
    ASSERT_TRUE(MainLoop::shared().runUntil([&] { return answered; }, 5.0));
    EXPECT_FALSE(error.has_value());
    ASSERT_TRUE(MainLoop::shared().runUntil([&] { return std::filesystem::exists(marker) && std::filesystem::file_size(marker) > 0; }, 5.0));
    std::string line;
    std::getline(std::ifstream(marker), line);
    EXPECT_EQ(line, "sh");
    // An entry without a command is a failure, not an editor opening it.
    const auto bare = dir.path() / "org.example.Bare.desktop";
    std::ofstream(bare) << "[Desktop Entry]\nType=Application\nName=Bare\n";
    answered = false;
    services_.workspace->openApplication(bare.string(), false, [&](std::optional<RunningApplication>, std::optional<WorkspaceError> e) {
        answered = true;
        error = e;
    });
    ASSERT_TRUE(MainLoop::shared().runUntil([&] { return answered; }, 5.0));
    EXPECT_EQ(error, WorkspaceError::launchFailed);
}

// An application opened in the background comes up behind the window in front, which keeps
// the focus, and learns from its startup id that the launch answers no input of the moment; one
// opened to the front gets the focus as the window manager gives it.
TEST_F(X11DesktopTest, AnApplicationOpenedInTheBackgroundLeavesTheFocusWhereItWas) {
    morvane::testing::TemporaryDirectory dir;
    auto opened = x11::X11Connection::open(session_->display());
    ASSERT_TRUE(opened);
    auto& connection = **opened;
    for (const bool activates : {false, true}) {
        ASSERT_TRUE(services_.workspace->activate(alpha_.pid));
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == alpha_.window; }));
        const std::string tag = activates ? "front" : "back";
        const auto told = dir.path() / ("startup-id-" + tag);
        const auto log = dir.path() / ("gamma-" + tag + ".log");
        const auto entry = dir.path() / ("org.example.Gamma" + tag + ".desktop");
        // The entry's command records the startup id it was given, then becomes the window.
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Gamma\nExec=sh -c \"echo \\\\${DESKTOP_STARTUP_ID:-none} > '"
                             << told.string() << "'; DISPLAY=" << session_->display() << " exec " << FENRO_X11_FIXTURE << " --output '" << log.string()
                             << "' --class Gamma --title Gamma --geometry 300x200+300+250\"\n";
        bool answered = false;
        std::optional<WorkspaceError> error;
        services_.workspace->openApplication(entry.string(), activates, [&](std::optional<RunningApplication>, std::optional<WorkspaceError> e) {
            answered = true;
            error = e;
        });
        ASSERT_TRUE(MainLoop::shared().runUntil([&] { return answered; }, 5.0));
        ASSERT_FALSE(error.has_value()) << tag;
        X11TestSession::Client client;
        client.log = log;
        xcb_window_t gamma = 0;
        ASSERT_TRUE(MainLoop::shared().runUntil(
            [&] {
                const auto lines = X11TestSession::linesStartingWith(client, "ready window=");
                if (!lines.empty()) gamma = static_cast<xcb_window_t>(std::stoul(lines.front().substr(std::strlen("ready window=")), nullptr, 16));
                return gamma != 0 && std::ranges::count(session_->stackingOrder(), gamma) > 0;
            },
            5.0))
            << tag;
        // A moment for the window manager (and the watch) to have settled the focus.
        MainLoop::shared().runFor(1.0);
        EXPECT_EQ(session_->activeWindow(), activates ? gamma : alpha_.window) << tag;
        std::string id;
        std::getline(std::ifstream(told), id);
        if (activates) {
            EXPECT_EQ(id, "none");
        } else {
            EXPECT_TRUE(id.starts_with("fenro-") && id.ends_with("_TIME0")) << id;
        }
        x11::X11WindowList::close(connection, gamma);
        xcb_flush(connection.get());
        ASSERT_TRUE(testing::eventually([&] { return std::ranges::count(session_->stackingOrder(), gamma) == 0; }));
    }
}

} // namespace
} // namespace morvane::platform
