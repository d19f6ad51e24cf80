/*
 * Runs the window switcher against a real X session with a window manager: the catalog, activation
 * across desktops, thumbnails and the inline actions. SetUp starts the session, launches three
 * clients and installs the platform services. A test then collects a catalog, hands one of its
 * rows to the action executor and pumps the main loop until the completion has filled an optional
 * result. The effect is checked through the services, the client's output or window manager
 * properties. The executor's environment and the installed services outlive a test, so TearDown
 * replaces them.
 */
#include "MorvaneCore/Switcher/WindowCatalogCollector.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/EventTap/WindowSwitcherActionExecutor.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace morvane {

namespace {

using testing::X11TestSession;

// Asks the server for the atom and waits for the reply, creating the atom if the name is new. A
// failed request gives XCB_NONE. The reply is allocated by xcb and has to be freed here; freeing
// null is harmless.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return a;
}

// Sends a request to the window manager in the EWMH way: the event goes to the root window, while
// its window field names the window concerned. The manager may act on it later or not at all, so
// callers poll the matching property before relying on the change.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, const char* type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c, type);
    std::copy(data.begin(), data.end(), message.data.data32);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The substructure masks deliver the event to the client that manages the root's children,
    // which is the window manager.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests, so without the flush the message could sit unsent while the caller
    // polls.
    xcb_flush(c);
}

// Reads one 32-bit value. A failed request, a missing property or one of another type gives
// nullopt, which compares unequal to any number, so polls can compare the result directly.
std::optional<uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, const char* property) {
    // The length is counted in 32-bit units, so 1 asks for four bytes, matching the check below.
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(c, property), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4) value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// openbox with two desktops and three fixture windows, the third on the second desktop.
class SwitcherX11Test : public ::testing::Test {
protected:
    // The order matters: the second desktop has to exist before Blue can be sent to it, and Blue
    // has to be there before the services are opened and a test collects the catalog. A failed
    // assertion ends SetUp early and the test body is then skipped.
    void SetUp() override {
        platform::MainLoop::shared().reset();
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        auto* c = session_->user();
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        sendToRoot(c, root_, "_NET_NUMBER_OF_DESKTOPS", {2, 0, 0, 0, 0});
        ASSERT_TRUE(eventually([&] { return cardinal(c, root_, "_NET_NUMBER_OF_DESKTOPS") == 2u; }));
        red_ = session_->launchClient("Red", 100, 100, 400, 300, "Red window", {"--color", "ff0000"});
        // Green keeps running without its window once closed, as most applications do.
        green_ = session_->launchClient("Green", 600, 150, 400, 300, "Green window", {"--color", "00ff00", "--on-close", "stay"});
        blue_ = session_->launchClient("Blue", 300, 400, 400, 300, "Blue window", {"--color", "0000ff"});
        // Desktops are numbered from zero, so 1 is the second one.
        sendToRoot(c, blue_.window, "_NET_WM_DESKTOP", {1, 2, 0, 0, 0});
        ASSERT_TRUE(eventually([&] { return cardinal(c, blue_.window, "_NET_WM_DESKTOP") == 1u; }));
        auto services = platform::x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        platform::install(services_);
    }
    // Runs even when SetUp stopped halfway, so the steps have to cope with members that are still
    // empty. The executor's environment goes first because the one from actions() keeps its own
    // handle to the window switching service. The services are let go before the session they are
    // connected to ends.
    void TearDown() override {
        WindowSwitcherActionExecutor::setEnvironment(WindowSwitcherActionEnvironment::live());
        platform::install({});
        services_ = {};
        session_.reset();
        platform::MainLoop::shared().reset();
    }
    // Tries up to 300 times with 10 ms between, about three seconds. It sleeps without running the
    // main loop, so it suits conditions the X server or window manager brings about, not ones that
    // wait for a callback on the loop.
    static bool eventually(const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    WindowCatalogEnvironment environment() const {
        // The test process is a self-check host: the platform is asked without that rule.
        return WindowCatalogEnvironment::overPlatform();
    }
    // The pointer leads into r.items and is valid only while that result lives unchanged, which is
    // why the tests keep each collection in a named variable. A window that is not listed gives
    // null.
    const WindowSwitcherItem* find(const WindowCatalogCollector::CollectionResult& r, xcb_window_t window) const {
        const auto it = std::ranges::find(r.items, static_cast<platform::WindowID>(window), &WindowSwitcherItem::windowID);
        return it == r.items.end() ? nullptr : &*it;
    }
    // Starts from the live environment and replaces the hooks that would decline or answer
    // differently in a test process. Call it after SetUp has filled services_, because the window
    // switching handle is copied here.
    WindowSwitcherActionEnvironment actions() const {
        auto env = WindowSwitcherActionEnvironment::live();
        env.isSelfCheckHost = [] { return false; };
        env.isAccessibilityTrusted = [] { return true; };
        auto switching = services_.windowSwitching;
        // The predicate in the third argument is not consulted, so an activation goes to the
        // service whatever it would say.
        env.activateWindow = [switching](platform::ProcessID pid, platform::WindowID window, const std::function<bool()>&) {
            return switching->activateWindowAcrossSpaces(pid, window);
        };
        // The helpers' own reads and mutations refuse in a test process; the same accessibility
        // requests are made directly.
        env.readMinimized = [](const platform::AccessibilityElement& w) -> std::optional<bool> {
            const auto read = AXLive::copy(w, "AXMinimized", 0.15);
            // A failed read and a value that is not a boolean both become nullopt, so an unknown
            // state is not taken for a window that is not minimized.
            if (!read || !read->asBoolean()) return std::nullopt;
            return *read->asBoolean();
        };
        env.focusedWindowID = [](platform::ProcessID pid) -> std::optional<platform::WindowID> {
            // Goes from the process to its application element, on to the focused window element,
            // and from there to the window number. A failure at either read gives nullopt.
            const auto read = AXLive::copy(platform::Accessibility::applicationElement(pid), "AXFocusedWindow", 0.2);
            if (!read || !read->asElement()) return std::nullopt;
            return AXLive::windowNumber(*read->asElement());
        };
        env.minimizeWindow = [](const platform::AccessibilityElement& w) {
            return axMutationFailureText(AXLive::set(w, "AXMinimized", platform::AccessibilityValue::boolean(true), 0.25));
        };
        // Closes by pressing the window's own close button, as a user would, so the application
        // decides what follows; Green, for one, keeps running.
        env.closeWindow = [](const platform::AccessibilityElement& w) {
            const auto button = AXLive::copy(w, "AXCloseButton", 0.25);
            if (!button || !button->asElement()) return ActionExecutionResult::failed("no close button");
            return axMutationFailureText(AXLive::perform(*button->asElement(), "AXPress", 0.25));
        };
        return env;
    }
    // The case number and message (completed is "2 ").
    std::string waitFor(std::optional<ActionExecutionResult>& result) {
        // The completion may arrive through the main loop, so the loop has to run while waiting.
        // If it never comes, the expectation fails and the text below reads "no answer" instead of
        // an empty optional being used.
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 10));
        const auto r = result.value_or(ActionExecutionResult::failed("no answer"));
        // The number is the position of the result's alternative in its variant. With the message
        // appended, a failed comparison prints the reason.
        return std::to_string(r.value.index()) + " " + r.errorMessage().value_or("");
    }
    // A completed result has no message, so nothing follows the space.
    static inline const std::string completed = "2 ";

    std::unique_ptr<X11TestSession> session_;
    xcb_window_t root_ = 0;
    X11TestSession::Client red_, green_, blue_;
    platform::Services services_;
};

TEST_F(SwitcherX11Test, TheCatalogListsEveryDesktopAndRecencyFollowsActivations) {
    auto tracker = WindowMRUTracker::make(services_.workspace->currentProcessID());
    // Set before observing starts, so that activations are tracked in this process from the first
    // one.
    tracker->isSelfCheckHost = [] { return false; };
    tracker->startObserving();
    // Each activation has to reach rank 0 before the next is made; otherwise the two could be
    // recorded in either order. Afterwards Green has rank 0 and Red rank 1.
    for (const auto* client : {&red_, &green_}) {
        ASSERT_TRUE(services_.workspace->activate(client->pid));
        ASSERT_TRUE(platform::MainLoop::shared().runUntil(
            [&] { return tracker->windowRank(client->pid, static_cast<platform::WindowID>(client->window)) == 0; }, 5))
            << "recency follows the active window";
    }
    EXPECT_EQ(tracker->windowRank(red_.pid, red_.window), 1);

    const auto r = WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, environment(), 0.1, 0.18);
    const auto* red = find(r, red_.window);
    const auto* green = find(r, green_.window);
    const auto* blue = find(r, blue_.window);
    ASSERT_TRUE(red && green && blue) << r.items.size() << " items";
    EXPECT_FALSE(red->isOnInactiveSpace);
    EXPECT_FALSE(green->isOnInactiveSpace);
    EXPECT_TRUE(blue->isOnInactiveSpace) << "the second desktop is another space";
    EXPECT_EQ(red->title, "Red window");
    // The rows follow the ranks above: Green at 0, Red at 1. The selection starts at 1, so
    // confirming at once goes to the previous window and not to the one already in front.
    EXPECT_EQ(r.items[0].windowID, green_.window) << "most recent first";
    EXPECT_EQ(r.items[1].windowID, red_.window);
    EXPECT_EQ(r.initialSelectionIndex, 1) << "the front application's window is first";

    // Asked application by application, the accessibility layer gives the same catalog.
    auto slow = environment();
    slow.serverWindows = [] { return WindowCatalogEnvironment::readServerWindows(); };
    slow.axQuery = [](platform::ProcessID pid, double timeout) { return WindowCatalogEnvironment::readAXWindows(pid, timeout); };
    const auto again = WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, slow, 0.5, 2.0);
    // The ids are compared in sequence, so both ways of reading must agree on the order of the
    // rows as well as on which windows exist.
    std::vector<platform::WindowID> fast, careful;
    for (const auto& item : r.items) fast.push_back(item.windowID);
    for (const auto& item : again.items) careful.push_back(item.windowID);
    EXPECT_EQ(careful, fast);
    ASSERT_TRUE(find(again, blue_.window));
    EXPECT_TRUE(find(again, blue_.window)->isOnInactiveSpace);
    tracker->stopObserving();
}

TEST_F(SwitcherX11Test, ActivatingAWindowOnTheOtherDesktopBringsItForward) {
    WindowSwitcherActionExecutor::setEnvironment(actions());
    // This tracker never starts observing. The order of the rows does not matter here, since the
    // row is picked by its window id.
    auto tracker = WindowMRUTracker::make(services_.workspace->currentProcessID());
    const auto r = WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, environment(), 0.1, 0.18);
    const auto* blue = find(r, blue_.window);
    ASSERT_TRUE(blue);
    // Empty until the completion runs, which is how waitFor tells an answer from none.
    std::optional<ActionExecutionResult> result;
    WindowSwitcherActionExecutor::activate(*blue, UUID::random(), [&](ActionExecutionResult r) { result = r; });
    EXPECT_EQ(waitFor(result), completed);
    // The window manager says so in its own time after the desktop switch.
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == blue_.window; })) << session_->activeWindow();
    // Blue was put on desktop 1 while the session showed desktop 0, so activating the window must
    // have switched desktops too.
    EXPECT_EQ(cardinal(session_->user(), root_, "_NET_CURRENT_DESKTOP"), 1u);
}

TEST_F(SwitcherX11Test, InlineMinimizeAndCloseAreVerifiedAndAThumbnailHasTheWindowsContent) {
    // Taken while Red is still on screen. It is minimized further down, and a window that is not
    // mapped gives no picture, as Blue shows.
    const auto thumbnail = services_.windowSwitching->captureWindow(red_.window, {100, 100});
    ASSERT_TRUE(thumbnail);
    EXPECT_LE(thumbnail->width, 100);
    EXPECT_LE(thumbnail->height, 100);
    // The middle of the picture lies farthest from the window's edges, so scaling there mixes only
    // the fill colour. The value is the ff0000 given at launch followed by a full alpha byte.
    EXPECT_EQ(thumbnail->pixel(thumbnail->width / 2, thumbnail->height / 2), 0xFF0000FFu) << "red, scaled down";
    EXPECT_FALSE(services_.windowSwitching->captureWindow(blue_.window, {100, 100})) << "not mapped on this desktop";

    WindowSwitcherActionExecutor::setEnvironment(actions());
    auto tracker = WindowMRUTracker::make(services_.workspace->currentProcessID());
    const auto r = WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, environment(), 0.1, 0.18);
    const auto* red = find(r, red_.window);
    const auto* green = find(r, green_.window);
    ASSERT_TRUE(red && green);
    std::optional<ActionExecutionResult> minimized, closed;
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::toggleMinimize, *red, [&](auto r) { minimized = r; });
    EXPECT_EQ(waitFor(minimized), completed);
    // Green is the one to close because its process stays alive, so success here cannot come from
    // the application having quit.
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::closeWindow, *green, [&](auto r) { closed = r; });
    EXPECT_EQ(waitFor(closed), completed);
    // The client's own output confirms that the request reached it, independently of what the
    // executor reported.
    EXPECT_TRUE(X11TestSession::waitForLine(green_, [](const std::string& l) { return l == "closed"; }));
}

// A row minimized from the panel is restored from it: its window is found while minimized, and
// the restore is verified on the window manager's own state.
TEST_F(SwitcherX11Test, InlineRestoreBringsAMinimizedWindowBack) {
    WindowSwitcherActionExecutor::setEnvironment(actions());
    auto tracker = WindowMRUTracker::make(services_.workspace->currentProcessID());
    // Collects anew on every call and returns the result by value, so before, after and last are
    // separate snapshots whose row pointers stay valid side by side.
    const auto collect = [&] {
        return WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, environment(), 0.1, 0.18);
    };
    const auto before = collect();
    const auto* red = find(before, red_.window);
    ASSERT_TRUE(red);
    std::optional<ActionExecutionResult> minimized, restored;
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::toggleMinimize, *red, [&](auto r) { minimized = r; });
    // An assertion, because the restore below means nothing unless the window was really
    // minimized.
    ASSERT_EQ(waitFor(minimized), completed);
    // The earlier row still describes the window as shown. A new collection gives a row that
    // carries the minimized state, and also proves that a minimized window stays in the catalog.
    const auto after = collect();
    const auto* row = find(after, red_.window);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isMinimized);
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::toggleMinimize, *row, [&](auto r) { restored = r; });
    EXPECT_EQ(waitFor(restored), completed);
    // Reads the window manager's list of states for Red and looks for the hidden atom. A window
    // without the property has an empty list and counts as shown.
    const auto state = [&] {
        auto* c = session_->user();
        const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
        auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, red_.window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
        bool isHidden = false;
        if (reply) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The length comes in bytes and an atom takes four, so 8 bytes are two atoms. A search
            // that ends at the end of the range means the atom is absent.
            isHidden = std::find(atoms, atoms + xcb_get_property_value_length(reply) / 4, hidden) != atoms + xcb_get_property_value_length(reply) / 4;
        }
        std::free(reply);
        return isHidden;
    };
    EXPECT_TRUE(eventually([&] { return !state(); })) << "the window manager shows the window again";
    // Collected only after the window manager's state has settled, so the row reflects the
    // restored window.
    const auto last = collect();
    const auto* shown = find(last, red_.window);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isMinimized);
}

// Hide minimizes the application's windows and unhide brings them back, each verified through the
// workspace's view of the application; quit closes the windows politely and the process ends.
TEST_F(SwitcherX11Test, InlineHideUnhideAndQuitAreVerified) {
    WindowSwitcherActionExecutor::setEnvironment(actions());
    auto tracker = WindowMRUTracker::make(services_.workspace->currentProcessID());
    const auto r = WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, environment(), 0.1, 0.18);
    const auto* red = find(r, red_.window);
    ASSERT_TRUE(red);
    // Asks the workspace afresh on each call, so it shows the present state and not the one stored
    // in the row. An application the workspace does not know counts as not hidden.
    const auto hidden = [&] {
        const auto app = services_.workspace->application(red->pid);
        return app && app->isHidden;
    };
    ASSERT_FALSE(hidden());
    std::optional<ActionExecutionResult> hide, unhide, quit;
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::toggleHideApp, *red, [&](auto r) { hide = r; });
    EXPECT_EQ(waitFor(hide), completed);
    // Checked without polling: completion is reported only once the change can be seen, so the
    // state must already hold here.
    EXPECT_TRUE(hidden());
    // The row was collected before the hide and still says the application is visible. A copy
    // marked hidden stands for the row a later collection would give, and makes the toggle go the
    // other way.
    auto again = *red;
    again.isHidden = true;
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::toggleHideApp, again, [&](auto r) { unhide = r; });
    EXPECT_EQ(waitFor(unhide), completed);
    EXPECT_FALSE(hidden());
    WindowSwitcherActionExecutor::performInline(WindowSwitcherInlineAction::quitApp, *red, [&](auto r) { quit = r; });
    EXPECT_EQ(waitFor(quit), completed);
    EXPECT_TRUE(X11TestSession::waitForLine(red_, [](const std::string& l) { return l == "closed"; })) << "asked to close first";
    // The workspace may have dropped the ended application or may still list it as terminated;
    // either proves that the process is gone. The row is only a snapshot, so its pid can still be
    // used.
    const auto app = services_.workspace->application(red->pid);
    EXPECT_TRUE(!app || app->isTerminated);
}

} // namespace
} // namespace morvane
