/*
 * Exercises switching to the previous application or window, and the helpers that choose and raise
 * a target, on a simulated desktop. The fixture installs a fresh desktop for each test, builds a
 * live switch environment and replaces its hooks, so that waits advance virtual time and are
 * counted. A test lays out applications and windows, calls SystemCommands with that environment,
 * then reads back focus, window order, posted keys, accessibility actions and log lines. The
 * onPause hook lets a test change the desktop in the middle of a wait. The pure window filter is
 * tested without the fixture.
 */
#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace morvane {
namespace {

using Result = ActionExecutionResult;
using platform::ProcessID;
using platform::Rect;
using platform::WindowID;
using platform::WindowRow;
using platform::WindowRowValue;
namespace Key = platform::WindowRowKey;

// Switching on the virtual desktop with the live environment, except that the test-process
// refusal is lifted, waits only move virtual time and the history is the test's own.
class SwitchDesktopTest : public testing::VirtualTimeTest {
protected:
    // The desktop is installed before the live environment is built and before a test adds
    // applications. The hooks replaced afterwards capture this fixture or its history, so a test
    // that needs other behaviour changes env in its own body.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The recorder is shared by the whole process; without clearing it, logged() could match a
        // line from an earlier test.
        FenroLog::clearFlightRecorder();
        desktop = platform::VirtualDesktop::create();
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        history = AppSwitchHistory::make();
        env = SwitchEnvironment::live();
        env.isTestProcess = [] { return false; };
        // The count goes up and the time moves before onPause runs, so the hook receives 1 for the
        // first wait and sees the time at which that wait ends.
        env.pause = [this](double seconds) {
            ++pauses;
            clock().advance(seconds);
            if (onPause) onPause(pauses);
        };
        env.cancelFocusRecovery = [this] { ++recoveryCancels; };
        env.startHistory = [] {};
        // Recording and reading use the same history object. Each hook holds its own shared
        // pointer, so a copy of env still works on that one list.
        env.recordActive = [h = history](ProcessID pid, bool allow) { h->recordActive(pid, allow); };
        env.recentPIDs = [h = history] { return h->recentPIDs(); };
        // Reports no topmost window, so a switch has to find its target by the other routes: the
        // window rows, the history or the key chord.
        env.topmostValidWindow = [](double, const std::set<ProcessID>&) -> std::optional<std::pair<ProcessID, WindowID>> {
            return std::nullopt;
        };
    }
    void TearDown() override {
        // Takes the desktop out before the base class ends virtual time, the reverse of the order
        // in SetUp.
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    ProcessID addApp(const std::string& name, platform::ActivationPolicy policy = platform::ActivationPolicy::regular) {
        return desktop->addApplication({.bundleIdentifier = "org.example." + name, .name = name, .activationPolicy = policy});
    }
    // Added windows go in front of the earlier ones.
    WindowID addWindow(ProcessID pid, Rect frame, bool minimized = false) {
        return desktop->addWindow({.ownerPid = pid, .title = "w", .frame = frame, .isMinimized = minimized});
    }
    // Mail, frontmost with a window on the left, and another application with a window on the
    // right; the pointer over one of the two windows.
    std::pair<ProcessID, ProcessID> mailAnd(const std::string& other, platform::ActivationPolicy policy, bool pointerOverOther) {
        // The other application's window is added first and so lies behind Mail's. The windows do
        // not overlap: Mail covers x from 100 to 500 and the other 800 to 1200, so the pointer at
        // x 1000 or 200 is over exactly one of them. The pair returned starts with Mail, the
        // frontmost application.
        const auto second = addApp(other, policy);
        const auto mail = addApp("Mail");
        addWindow(second, {{800, 100}, {400, 300}});
        addWindow(mail, {{100, 100}, {400, 300}});
        desktop->activateApplication(mail);
        desktop->setPointer(pointerOverOther ? platform::Point{1000, 200} : platform::Point{200, 200});
        return {mail, second};
    }
    // The pid must belong to an application of this desktop, as the lookup is dereferenced
    // unchecked.
    WindowID focusedWindow(ProcessID pid) const { return desktop->application(pid)->focusedWindow; }
    // Takes the first on-screen entry, relying on the desktop listing its windows from front to
    // back. Zero stands for no window on screen.
    WindowID frontWindow() const {
        for (const auto& w : desktop->windows())
            if (desktop->isOnScreen(w)) return w.id;
        return 0;
    }
    // Matches any part of a recorded line, so a test need not know what the logger puts before or
    // after its text.
    bool logged(const std::string& text) const {
        const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // The key-down events this program posted.
    std::vector<platform::InputEvent> postedKeyDowns() const {
        std::vector<platform::InputEvent> out;
        const auto posted = desktop->virtualInputEvents()->recentlyPostedEvents();
        // Starts at the index forgetPosted stored and skips key releases, modifier changes and
        // events the desktop did not accept.
        for (std::size_t i = postedSeen; i < posted.size(); ++i) {
            if (posted[i].event.type == platform::InputEventType::keyDown && posted[i].accepted) out.push_back(posted[i].event);
        }
        return out;
    }
    // Later reads of the posted events start after what was posted so far.
    void forgetPosted() { postedSeen = desktop->virtualInputEvents()->recentlyPostedEvents().size(); }
    // Counts the raise actions sent through accessibility, whether or not they changed the window
    // order.
    int raises() const {
        int n = 0;
        for (const auto& a : desktop->virtualAccessibility()->performedActions()) n += a.action == "AXRaise";
        return n;
    }

    std::shared_ptr<platform::VirtualDesktop> desktop;
    std::shared_ptr<AppSwitchHistory> history;
    SwitchEnvironment env;
    int pauses = 0;
    int recoveryCancels = 0;
    // An index into the list of posted events, so it is meaningful only while that list grows at
    // its end.
    std::size_t postedSeen = 0;
    // Empty unless a test sets it. It runs on the thread that waits, inside the operation under
    // test, which makes desktop changes during a wait repeatable without a second thread.
    std::function<void(int)> onPause;
};

// Builds a window row with just the four values these tests vary; the layer and alpha are stored
// as numbers and the pid as an integer.
WindowRow row(double layer, std::int64_t pid, double alpha, Rect bounds) {
    return {{Key::layer, WindowRowValue::number(layer)},
            {Key::ownerPID, WindowRowValue::integer(pid)},
            {Key::alpha, WindowRowValue::number(alpha)},
            {Key::bounds, WindowRowValue::bounds(bounds)}};
}

TEST_F(SwitchDesktopTest, RowsThatCountAsTheVisibleOwner) {
    const auto owner = addApp("Owner");
    const auto windowless = addApp("Windowless");
    addWindow(owner, {{500, 500}, {400, 300}});
    // The two sizes lie on either side of the width of 80 needed above layer 0: 70 is enough at
    // layer 0 only, 90 at layer 3 too.
    const Rect small{{100, 100}, {70, 70}};
    const Rect wide{{100, 100}, {90, 70}};
    struct Case {
        const char* name;
        WindowRow row;
        std::optional<platform::Point> point;
        bool counts;
    };
    // False would equal layer 0 if it were read as a number, so this row shows that the type of
    // the value counts as well.
    auto booleanLayer = row(0, owner, 1, small);
    booleanLayer[Key::layer] = WindowRowValue::boolean(false);
    // The rows come in pairs around a limit. Alpha must exceed 0.01, so 0.011 passes. The small
    // bounds end at x = 170, and a point at 171 still counts while 173 does not, so there is a
    // little slack at the edge. An unknown pid passes at layer 0, but a raised layer needs a
    // running owner that has a window.
    const Case cases[] = {
        {"70 x 70 at layer 0", row(0, owner, 1, small), std::nullopt, true},
        {"70 x 70 at layer 3 (80 wide needed)", row(3, owner, 1, small), std::nullopt, false},
        {"90 x 70 at layer 3, owner with a window", row(3, owner, 1, wide), std::nullopt, true},
        {"90 x 70 at layer 3, owner without windows", row(3, windowless, 1, wide), std::nullopt, false},
        {"above the modal panel level", row(9, owner, 1, wide), std::nullopt, false},
        {"a Boolean layer", booleanLayer, std::nullopt, false},
        {"alpha 0.01", row(0, owner, 0.01, small), std::nullopt, false},
        {"alpha 0.011", row(0, owner, 0.011, small), std::nullopt, true},
        {"59 high", row(0, owner, 1, {{100, 100}, {70, 59}}), std::nullopt, false},
        {"the point 1 outside the bounds", row(0, owner, 1, small), platform::Point{171, 130}, true},
        {"the point 3 outside the bounds", row(0, owner, 1, small), platform::Point{173, 130}, false},
        {"the excluded pid", row(0, desktop->ownPid(), 1, small), std::nullopt, false},
        {"no running application, layer 0", row(0, 4242, 1, small), std::nullopt, true},
        {"no running application, layer 3", row(3, 4242, 1, wide), std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The third argument is the excluded pid and the fourth the highest layer allowed: with 8,
        // the row at layer 9 is refused.
        EXPECT_EQ(SystemCommands::isVisibleOwnerRow(c.row, c.point, desktop->ownPid(), 8, env), c.counts) << c.name;
    }
}

TEST_F(SwitchDesktopTest, TheVisibleOwnerIsUnderThePointElseTheFrontMostWindow) {
    const auto left = addApp("Left");
    const auto right = addApp("Right");
    // Left's window is added last and is therefore the front one, which makes it the answer when
    // no window lies under the point (700, 700).
    addWindow(right, {{800, 100}, {400, 300}});
    addWindow(left, {{100, 100}, {400, 300}});
    const auto own = desktop->ownPid();
    EXPECT_EQ(SystemCommands::visibleOwnerPID(platform::Point{1000, 200}, own, env), right);
    EXPECT_EQ(SystemCommands::visibleOwnerPID(platform::Point{700, 700}, own, env), left) << "nothing at the point";
    EXPECT_EQ(SystemCommands::visibleOwnerPID(std::nullopt, left, env), right) << "the excluded pid is passed over";
}

TEST(SwitchTargetsTest, WindowsThatCanBeSwitchedTo) {
    struct Case {
        std::optional<std::string> subrole;
        std::optional<Rect> frame;
        bool minimized;
        bool switchable;
    };
    // The desktop element is refused even when minimized. A floating window needs a known and
    // sufficient size (50 x 50 fails, 80 x 60 passes) unless it is minimized. A standard window
    // passes without a frame, and one without a subrole passes from 40 x 40 on, so a width of 39
    // fails.
    const Case cases[] = {
        {"AXDesktop", std::nullopt, false, false},
        {"AXDesktop", Rect{{0, 0}, {1440, 900}}, true, false},
        {"AXSystemFloatingWindow", Rect{{0, 0}, {50, 50}}, false, false},
        {"AXSystemFloatingWindow", Rect{{0, 0}, {50, 50}}, true, true},
        {"AXSystemFloatingWindow", Rect{{0, 0}, {80, 60}}, false, true},
        {"AXSystemFloatingWindow", std::nullopt, false, false},
        {"AXStandardWindow", std::nullopt, false, true},
        {std::nullopt, Rect{{0, 0}, {39, 40}}, false, false},
        {std::nullopt, Rect{{0, 0}, {40, 40}}, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemCommands::isSwitchableWindow(c.subrole, c.frame, c.minimized), c.switchable)
            << c.subrole.value_or("-") << " minimized=" << c.minimized;
    }
}

TEST_F(SwitchDesktopTest, SwitchableWindowsStartWithTheFocusedOneThenFrontToBack) {
    const auto app = addApp("Editor");
    const auto back = addWindow(app, {{100, 100}, {500, 400}});
    const auto middle = addWindow(app, {{120, 120}, {500, 400}});
    const auto hidden = addWindow(app, {{140, 140}, {500, 400}}, true);
    // At 30 x 30 it is under the 40 x 40 minimum and must be missing from both lists.
    addWindow(app, {{160, 160}, {30, 30}}); // too small
    const auto front = addWindow(app, {{180, 180}, {500, 400}});
    // Focus goes to a window that was not added last, so the expected order middle, front, back
    // differs from the order of creation in either direction.
    desktop->focusWindow(middle);
    const auto windows = SystemCommands::switchableWindows(app, 0.25);
    // Turns elements into window ids for comparison. An element that cannot be resolved becomes 0,
    // which shows up as a mismatch in the list.
    const auto ids = [](const std::vector<platform::AccessibilityElement>& list) {
        std::vector<WindowID> out;
        for (const auto& e : list) out.push_back(AccessibilityWindowHelper::resolveWindowId(e, 32, 0.12).value_or(0));
        return out;
    };
    EXPECT_EQ(ids(windows.unminimized), (std::vector<WindowID>{middle, front, back}));
    EXPECT_EQ(ids(windows.minimized), std::vector<WindowID>{hidden});
}

TEST_F(SwitchDesktopTest, AnOnlyMinimizedWindowComesBackEvenWhenAnotherWindowStaysInFront) {
    const auto app = addApp("Notes");
    const auto window = addWindow(app, {{100, 100}, {500, 400}}, true);
    // Another application's window keeps the front, so the wait for the owner runs out.
    const auto other = addApp("Other");
    addWindow(other, {{0, 0}, {1440, 900}});
    // Layer 3 keeps this full-screen window above the normal ones however often the target is
    // raised. It was just added, so frontWindow() finds it.
    desktop->updateWindow(frontWindow(), [](platform::VirtualWindow& w) { w.layer = 3; });

    // Success does not depend on the target becoming the visible owner: the call returns true
    // after its wait runs out, with the window restored, focused and its application frontmost.
    EXPECT_TRUE(SystemCommands::activateApplicationWindow(app, std::nullopt, false, nullptr, env));
    EXPECT_FALSE(desktop->window(window)->isMinimized);
    EXPECT_EQ(focusedWindow(app), window);
    EXPECT_EQ(desktop->frontmostPid(), app);
    EXPECT_EQ(pauses, 24) << "the wait is bounded";
    // One raise comes before the wait and one after it; the next test, which gives up in between,
    // sees only the first.
    EXPECT_EQ(raises(), 2);
    EXPECT_EQ(recoveryCancels, 1);
    EXPECT_TRUE(logged("unminimizing window for pid=" + std::to_string(app) + " app=Notes"));
}

TEST_F(SwitchDesktopTest, ActivationStopsWhenNoLongerWantedAndNeverTargetsThisProgram) {
    const auto app = addApp("Notes");
    const auto window = addWindow(app, {{100, 100}, {500, 400}}, true);
    addWindow(addApp("Other"), {{0, 0}, {1440, 900}});
    desktop->updateWindow(frontWindow(), [](platform::VirtualWindow& w) { w.layer = 3; });
    int asked = 0;
    // Answers true to the first five questions and false from the sixth on, so the caller loses
    // interest while the wait is still running.
    const auto wantedForFiveChecks = [&] { return ++asked <= 5; };
    EXPECT_FALSE(SystemCommands::activateApplicationWindow(app, std::nullopt, false, wantedForFiveChecks, env));
    // Giving up does not undo earlier steps: the window stays restored although the call returned
    // false.
    EXPECT_FALSE(desktop->window(window)->isMinimized) << "unminimized before the wait";
    EXPECT_EQ(raises(), 1) << "not raised again after the caller gave up";
    EXPECT_EQ(recoveryCancels, 0);

    const auto activations = desktop->frontmostPid();
    // This program's own pid and pid 0 are refused at once, and the frontmost application must
    // stay the same through both calls.
    EXPECT_FALSE(SystemCommands::activateApplicationWindow(desktop->ownPid(), std::nullopt, true, nullptr, env));
    EXPECT_FALSE(SystemCommands::activateApplicationWindow(0, std::nullopt, true, nullptr, env));
    EXPECT_EQ(desktop->frontmostPid(), activations);
}

TEST_F(SwitchDesktopTest, APreferredWindowIsTheOneRaised) {
    const auto app = addApp("Browser");
    const auto wanted = addWindow(app, {{100, 100}, {500, 400}});
    addWindow(app, {{120, 120}, {500, 400}});
    // Hiding the application adds a step: activation must show it again before the wanted window,
    // which lies behind the other one, can come to the front.
    desktop->setApplicationHidden(app, true);
    EXPECT_TRUE(SystemCommands::activateApplicationWindow(app, wanted, false, nullptr, env));
    EXPECT_FALSE(desktop->application(app)->isHidden);
    EXPECT_EQ(frontWindow(), wanted);
    EXPECT_EQ(focusedWindow(app), wanted);
    // An id that belongs to no window of the application makes the call fail instead of falling
    // back to another window.
    EXPECT_FALSE(SystemCommands::activateApplicationWindow(app, 999'999, false, nullptr, env)) << "a window it does not have";
}

TEST_F(SwitchDesktopTest, APreferredWindowOnAnotherSpaceIsReachedThroughTheSwitcher) {
    const auto app = addApp("Browser");
    addWindow(app, {{100, 100}, {500, 400}});
    // This window lives on Space 2 only, while its sibling is on the active one; that sibling is
    // the single one counted in the log line checked at the end.
    const auto there = desktop->addWindow({.ownerPid = app, .title = "w", .frame = {{120, 120}, {500, 400}}, .spaces = {2}});
    std::vector<WindowID> broughtForward;
    // Reads the active Space at each call, so the answer turns false by itself once the Space has
    // changed.
    env.windowLivesOnlyOnOtherSpace = [&](WindowID id, ProcessID) { return id == there && desktop->activeSpace() != 2; };
    // Returning true only reports that the request was made. The Space changes in the next pause,
    // so the caller has to wait and look again before it can focus the window.
    env.bringWindowForwardAcrossSpaces = [&](ProcessID, WindowID id) {
        broughtForward.push_back(id);
        onPause = [&](int) { desktop->setActiveSpace(2); }; // the Space changes a moment later
        return true;
    };
    std::optional<WindowID> remembered;
    // Records the id handed over for later use, to show that the element found after the Space
    // change is the one for the wanted window.
    env.rememberCrossSpaceElement = [&](ProcessID, WindowID id, const platform::AccessibilityElement&) { remembered = id; };

    EXPECT_TRUE(SystemCommands::activateApplicationWindow(app, there, false, nullptr, env));
    EXPECT_EQ(broughtForward, std::vector<WindowID>{there});
    EXPECT_EQ(remembered, there);
    EXPECT_EQ(focusedWindow(app), there);
    EXPECT_TRUE(logged(fmt::format("switching Space for preferred window {} pid={} app=Browser activeSpaceSiblings=1", there, app)));
}

// ---- previous application --------------------------------------------------------------------

TEST_F(SwitchDesktopTest, AnApplicationShownOverTheFrontmostOneHealsTheDesync) {
    // The pointer is over the other application's window while Mail is the frontmost application,
    // and that disagreement is what the switch has to notice.
    const auto [front, shown] = mailAnd("Browser", platform::ActivationPolicy::regular, true);

    EXPECT_EQ(SystemCommands::switchToPreviousApp(nullptr, env), Result::submitted());
    // Mail stays the frontmost application: this call settles the disagreement in its favour,
    // records it in the history and posts no chord.
    EXPECT_EQ(desktop->frontmostPid(), front);
    EXPECT_TRUE(logged(fmt::format("switchToPreviousApp: healed desync front={} from visibleOwner={}", front, shown)));
    EXPECT_TRUE(postedKeyDowns().empty());
    EXPECT_EQ(history->recentPIDs().front(), front);
}

TEST_F(SwitchDesktopTest, TheLastUsedAccessoryApplicationIsRestoredWithoutTheChord) {
    // With the pointer over Mail's own window, the visible owner and the frontmost application
    // agree, so the switch goes on to look at the history.
    const auto [front, panel] = mailAnd("Panel", platform::ActivationPolicy::accessory, false);
    // Puts the panel in the history with the allow flag set; it is the entry the switch is
    // expected to restore.
    history->recordActive(panel, true);

    EXPECT_EQ(SystemCommands::switchToPreviousApp(nullptr, env), Result::submitted());
    EXPECT_EQ(desktop->frontmostPid(), panel);
    EXPECT_TRUE(logged(fmt::format("switchToPreviousApp: restored MRU accessory window pid={}", panel)));
    EXPECT_TRUE(postedKeyDowns().empty());
}

TEST_F(SwitchDesktopTest, TheChordSwitchIsSeenWhileThisThreadWaits) {
    const auto [front, previous] = mailAnd("Browser", platform::ActivationPolicy::regular, false);
    // The window manager answers Alt+Tab a little later, without this program's main loop running.
    bool chord = false;
    // The handler belongs to the frontmost application, where posted keys arrive. It only notes
    // the key-down of code 48 and leaves the switch to a later pause.
    desktop->addEventHandler(front, [&](platform::VirtualDesktop&, const platform::InputEvent& e) {
        if (e.type == platform::InputEventType::keyDown && e.keyCode() == 48) chord = true;
    });
    // The switch happens in the third pause, and only if the chord was seen by then. No main loop
    // runs in between, so the operation must query the desktop itself after each wait to log the
    // new pid.
    onPause = [&](int n) {
        if (chord && n == 3) desktop->activateApplication(previous);
    };

    EXPECT_EQ(SystemCommands::switchToPreviousApp(nullptr, env), Result::submitted());
    EXPECT_TRUE(logged(fmt::format("switchToPreviousApp: switched from={} to={}", front, previous)));
    EXPECT_EQ(desktop->frontmostPid(), previous);
}

TEST_F(SwitchDesktopTest, NothingToActivateLeavesTheChordsOutcome) {
    const auto front = addApp("Mail");
    // One application with one window leaves no other target, so the result can only come from
    // posting the chord.
    addWindow(front, {{100, 100}, {400, 300}});
    desktop->activateApplication(front);
    desktop->setPointer({200, 200});
    const auto alt = VirtualKeyCode::modifierFlag(KeyModifier::option);

    EXPECT_EQ(SystemCommands::switchToPreviousApp(nullptr, env), Result::submitted());
    const auto keys = postedKeyDowns();
    // An assertion, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back().keyCode(), 48);
    EXPECT_TRUE(keys.back().flags & alt) << "Alt+Tab, with the Alt key pressed around it";
    // The first key-down carries the Alt flag and nothing else, and the last one is key 48 with
    // Alt still set: the modifier goes down first.
    EXPECT_EQ(keys.front().flags, alt);
    EXPECT_EQ(desktop->frontmostPid(), front);

    // The emission lane is busy on the main thread: no chord, and nothing else worked.
    forgetPosted();
    KeyboardLaneHold busy(nullptr);
    // The hold lasts until the end of the test. If it were not obtained, the failure expected next
    // would prove nothing about a busy lane.
    ASSERT_TRUE(busy.held());
    EXPECT_EQ(SystemCommands::switchToPreviousApp(nullptr, env), Result::failed(L10n::tr("action.key.post_failed")));
    EXPECT_TRUE(postedKeyDowns().empty());
}

// ---- previous window ---------------------------------------------------------------------------

// Each stroke raises the window at the back of the application's windows, so strokes in a row
// visit every window in turn and come back to the first.
TEST_F(SwitchDesktopTest, ThePreviousWindowStrokesVisitEveryWindowInTurn) {
    const auto app = addApp("Editor");
    const auto oldest = addWindow(app, {{100, 100}, {500, 400}});
    const auto middle = addWindow(app, {{120, 120}, {500, 400}});
    const auto current = addWindow(app, {{140, 140}, {500, 400}});
    desktop->focusWindow(current);
    desktop->activateApplication(app);
    desktop->setPointer({300, 300});

    // From front to back the windows start as current, middle, oldest. Raising the last gives
    // oldest, current, middle; then middle, oldest, current; then the first order again. Always
    // taking the second window instead would only swap two of them.
    for (const auto expected : {oldest, middle, current}) {
        EXPECT_EQ(SystemCommands::switchToPreviousWindow(nullptr, env), Result::submitted());
        EXPECT_EQ(frontWindow(), expected);
        EXPECT_EQ(focusedWindow(app), expected);
    }
    EXPECT_TRUE(logged(fmt::format("switchToPreviousWindow: cycled unminimized window for pid={}", app)));
}

TEST_F(SwitchDesktopTest, OffTheMainThreadTheApplicationQueriesHopToIt) {
    const auto app = addApp("Editor");
    const auto back = addWindow(app, {{100, 100}, {500, 400}});
    addWindow(app, {{120, 120}, {500, 400}});
    const auto current = addWindow(app, {{140, 140}, {500, 400}});
    desktop->focusWindow(current);
    desktop->activateApplication(app);
    // Set after the result is written and read by the main thread's loop. The atomic store makes
    // the plain result visible there, and join() comes before it is read.
    std::atomic<bool> done = false;
    std::optional<Result> result;
    std::thread worker([&] {
        result = SystemCommands::switchToPreviousWindow(nullptr, env);
        done = true;
    });
    // The main loop has to turn while the worker runs, since the worker's application queries are
    // carried out on this thread. Joining first would leave them waiting. The limit of 5.0 bounds
    // the loop.
    EXPECT_TRUE(loop().runUntil([&] { return done.load(); }, 5.0));
    worker.join();
    EXPECT_EQ(result, Result::submitted());
    // The outcome is the same as on the main thread: the window at the back gets the focus.
    EXPECT_EQ(focusedWindow(app), back);
}

TEST_F(SwitchDesktopTest, AMinimizedWindowBesideTheOnlyOpenOneIsUnminimized) {
    const auto app = addApp("Editor");
    // With a single open window there is nothing to cycle through, so the minimized one becomes
    // the target.
    const auto minimized = addWindow(app, {{100, 100}, {500, 400}}, true);
    const auto open = addWindow(app, {{140, 140}, {500, 400}});
    desktop->focusWindow(open);
    desktop->activateApplication(app);
    desktop->setPointer({300, 300});

    EXPECT_EQ(SystemCommands::switchToPreviousWindow(nullptr, env), Result::submitted());
    EXPECT_FALSE(desktop->window(minimized)->isMinimized);
    EXPECT_EQ(focusedWindow(app), minimized);
    EXPECT_EQ(recoveryCancels, 1);
    EXPECT_TRUE(logged(fmt::format("switchToPreviousWindow: unminimized window for pid={}", app)));
}

TEST_F(SwitchDesktopTest, WithoutACandidateWindowTheUsersHotKeyDecides) {
    using platform::PreferenceValue;
    struct Case {
        std::optional<bool> enabled;
        Result expected;
    };
    // No application exists in this test, so the switch falls through to the hot key. An explicit
    // false refuses it; an entry without the "enabled" value counts as allowed.
    for (const auto& c : {Case{false, Result::failed("系统快捷键已停用")}, Case{std::nullopt, Result::submitted()}}) {
        // Each round starts reading at its own events, so the keys of one case cannot be counted
        // in the next.
        forgetPosted();
        PreferenceValue::Dictionary entry;
        if (c.enabled) entry.emplace("enabled", PreferenceValue::boolean(*c.enabled));
        desktop->virtualPreferenceDomains()->setValue(
            "com.apple.symbolichotkeys", "AppleSymbolicHotKeys",
            PreferenceValue::dictionary({{"27", PreferenceValue::dictionary(entry)}}));
        const auto result = SystemCommands::switchToPreviousWindow(nullptr, env);
        EXPECT_EQ(result, c.expected) << result.errorMessage().value_or("");
        const auto keys = postedKeyDowns();
        if (c.expected == Result::submitted()) {
            // The chord is one key-down with option in its flags; unlike the application switch,
            // no separate press of the modifier precedes it. The size is asserted before the first
            // element is read.
            ASSERT_EQ(keys.size(), 1u) << "no modifier transitions";
            EXPECT_EQ(keys[0].keyCode(), 50);
            EXPECT_EQ(keys[0].flags, VirtualKeyCode::modifierFlag(KeyModifier::option));
        } else {
            EXPECT_TRUE(keys.empty());
        }
    }
    // The hot key was allowed in the last round, so the failure now comes from the occupied lane.
    KeyboardLaneHold busy(nullptr);
    EXPECT_EQ(SystemCommands::switchToPreviousWindow(nullptr, env), Result::failed("无法投递按键，键盘可能忙碌或缺少辅助功能权限"));
}

// ---- refusals ----------------------------------------------------------------------------------

TEST_F(SwitchDesktopTest, ACancelledRequestOrATestProcessTouchesNothing) {
    const auto app = addApp("Editor");
    addWindow(app, {{100, 100}, {500, 400}});
    const auto current = addWindow(app, {{140, 140}, {500, 400}});
    desktop->focusWindow(current);
    desktop->activateApplication(app);

    // The permit is claimed while the request is still valid and the request is cancelled
    // afterwards, so both operations must notice the cancellation through a permit they already
    // hold. Each step is asserted, as a request that was not really cancelled would let the switch
    // run.
    const auto request = ActionExecutionRequest::make();
    ASSERT_TRUE(request->bind());
    const auto permit = request->claim();
    ASSERT_TRUE(permit);
    ASSERT_TRUE(request->cancel());
    EXPECT_EQ(SystemCommands::switchToPreviousApp(permit, env), Result::cancelled());
    EXPECT_EQ(SystemCommands::switchToPreviousWindow(permit, env), Result::cancelled());

    // A copy, so only these two calls are seen as running in a test process; env itself keeps the
    // lifted refusal.
    auto testHost = env;
    testHost.isTestProcess = [] { return true; };
    EXPECT_EQ(SystemCommands::switchToPreviousApp(nullptr, testHost), Result::failed("测试宿主禁止系统操作"));
    EXPECT_EQ(SystemCommands::switchToPreviousWindow(nullptr, testHost), Result::failed("测试宿主禁止系统操作"));

    // Checks every trace a switch could leave: focus, raises, posted events of any type, and the
    // history.
    EXPECT_EQ(focusedWindow(app), current);
    EXPECT_EQ(raises(), 0);
    EXPECT_TRUE(desktop->virtualInputEvents()->recentlyPostedEvents().empty());
    EXPECT_TRUE(history->recentPIDs().empty());
}

TEST_F(SwitchDesktopTest, TheCommandEnvironmentSwitchesThroughTheseOperations) {
    // The live command environment carries both switches; in this test process they refuse
    // rather than fall back to posting the chord.
    for (const auto action : {SystemActionType::switchToPreviousApp, SystemActionType::switchToPreviousWindow}) {
        // Built by the command code and not from the fixture's env, so the lifted test-process
        // refusal does not apply here.
        const auto live = SystemCommandEnvironment::live(action, std::nullopt, nullptr);
        // Both hooks are required for either action. Without this check a missing hook would show
        // only as a different result.
        ASSERT_TRUE(live.switchApp && live.switchWindow);
        EXPECT_EQ(SystemCommands::runTable(action, live), Result::failed("测试宿主禁止系统操作"));
    }
    EXPECT_TRUE(desktop->virtualInputEvents()->recentlyPostedEvents().empty());
}

} // namespace
} // namespace morvane
