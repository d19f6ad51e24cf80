/*
 * Runs window closing, minimizing, zooming, full screen and close-all against a virtual desktop,
 * and checks both the returned result and the state the desktop is left in. A test usually asks
 * the fixture for a mutation control on one window, passes it with a live environment to an
 * operation, then looks the window up again in the desktop. Latency and the 1.5-second budget of a
 * control run on virtual time, so timeouts need no real waiting. Language, snapshot cache and
 * installed platform services are shared by the process, so the fixture sets them before a test
 * and puts them back or clears them after it.
 */
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::AccessibilityBehavior;
using platform::AccessibilityElement;
using platform::TitleBarButton;
using platform::WindowAccessibility;
using Helper = AccessibilityWindowHelper;
using Result = ActionExecutionResult;
namespace EventFlag = platform::EventFlag;

Result failed(const char* text) { return Result::failed(text); }

// One regular application with an ordinary window, a window without a close button and a sheet
// that dismisses itself on cancel; a second, hung application; the pointer's desktop.
class WindowStateTest : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The language belongs to a shared manager, so the old one is kept for TearDown. English
        // is forced because the tests compare failure texts literally.
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        // The cache is shared too. Clearing it here and in TearDown keeps a snapshot of one test's
        // desktop from answering in the next.
        MainThreadUISnapshotCache::shared().reset();
        desktop->install();
        desktop->virtualPermissions()->grant(platform::PermissionKind::accessibility);
        desktop->virtualPermissions()->grant(platform::PermissionKind::postEvent);
        // The visible bounds leave out the top 25 points (25 + 875 = 900). A zoomed window
        // therefore differs from a full-screen one, which the zoom test relies on.
        desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}, .visibleBounds = platform::Rect{{0, 25}, {1440, 875}}});
        editor = desktop->addApplication({.bundleIdentifier = "com.example.notes", .name = "Notes", .launchDate = 1000.5});
        plain = desktop->addWindow({.ownerPid = editor, .title = "Plain", .frame = {{100, 100}, {600, 400}}});
        buttonless = desktop->addWindow({.ownerPid = editor, .title = "Buttonless", .frame = {{200, 150}, {500, 300}}});
        // Zoom is the one button listed, so close, minimize and full screen are absent, which is a
        // different case from being present but disabled.
        ax().configureWindow(buttonless, {.buttons = {TitleBarButton::zoom}});
        sheet = desktop->addWindow({.ownerPid = editor, .title = "Save?", .frame = {{250, 120}, {400, 200}}});
        // With no buttons at all, closing the sheet has to go through the cancel action.
        ax().configureWindow(sheet, {.role = "AXSheet", .subrole = "AXSheet", .buttons = {}, .cancels = true});
        // Notes has to be in front: a control made for its windows stops being valid once another
        // application is activated.
        desktop->activateApplication(editor);
        hungApp = desktop->addApplication({.bundleIdentifier = "com.example.stuck", .name = "Stuck", .launchDate = 2000});
        hungWindow = desktop->addWindow({.ownerPid = hungApp, .title = "Stuck", .frame = {{50, 50}, {300, 300}}});
    }
    void TearDown() override {
        LocalizationManager::shared().setLanguage(previous_);
        MainThreadUISnapshotCache::shared().reset();
        // Replaces the installed services with empty ones, so nothing that runs later reaches this
        // test's desktop.
        platform::install({});
        VirtualTimeTest::TearDown();
    }

    platform::VirtualAccessibility& ax() { return *desktop->virtualAccessibility(); }
    // The lookup is dereferenced unchecked, so ask only for a window that still exists.
    AccessibilityElement element(platform::WindowID id) { return *ax().windowElement(id); }

    // The scope reads the desktop directly: the test thread is no main loop to wait for.
    WindowMutationScopeEnvironment scopeEnvironment() {
        auto env = WindowMutationScopeEnvironment::live();
        // Answering false lets the operations go through to the virtual desktop. With the answer
        // left as it is, changes are refused, as the last test of this fixture shows.
        env.isTestProcess = [] { return false; };
        env.isMainThread = [] { return false; };
        // Built from the desktop on each call, with the launch-date and timeout arguments ignored.
        // A launch date changed halfway through a test is thus seen by the next validity check,
        // and an unknown pid gives no snapshot.
        env.processSnapshot = [this](platform::ProcessID pid, std::optional<std::int64_t>, double) -> std::optional<CachedProcessSnapshot> {
            const auto application = desktop->services().workspace->application(pid);
            if (!application) return std::nullopt;
            return CachedProcessSnapshot::of(*application);
        };
        env.frontmostPID = [this](std::optional<platform::ProcessID>, double) { return desktop->frontmostPid(); };
        // Time for the scope is the virtual uptime plus 100, so it moves only when the virtual
        // clock does.
        env.now = [this] { return 100 + clock().uptime(); };
        return env;
    }
    // With `application` set, the window serves only to find its owner and the control covers that
    // whole application, as close-all needs. The window must still exist in both cases. The result
    // can be null, so tests that use the control directly assert it first.
    WindowMutationControlPtr control(platform::WindowID id, bool application = false) {
        const auto target = application ? AccessibilityElement::application(desktop->window(id)->ownerPid) : element(id);
        return Helper::makeElementMutationControl(target, application, 1.5, scopeEnvironment());
    }

    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);
    platform::ProcessID editor = 0, hungApp = 0;
    platform::WindowID plain = 0, buttonless = 0, sheet = 0, hungWindow = 0;
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(WindowStateTest, CloseTakesTheButtonThenCancelThenTheFocusedWindowChord) {
    const auto env = AXWindowMutationEnvironment::live();
    // The chord is available from the start, so a submitted result does not tell which way a
    // window was closed. The recorded action and the windows left over do.
    desktop->addCloseWindowShortcut(editor, 13, EventFlag::command);

    EXPECT_EQ(Helper::performClose(element(plain), env, control(plain)), Result::submitted());
    EXPECT_FALSE(desktop->window(plain));

    // The sheet has no close button and dismisses itself on cancel.
    EXPECT_EQ(Helper::performClose(element(sheet), env, control(sheet)), Result::submitted());
    EXPECT_EQ(ax().performedActions().back().action, "AXCancel");

    // No close button attribute: the application's own close chord (Command-W here), sent only
    // while the window has keyboard focus, because it closes whichever window has it.
    const auto other = desktop->addWindow({.ownerPid = editor, .title = "Other", .frame = {{0, 0}, {300, 300}}});
    desktop->focusWindow(other);
    EXPECT_EQ(Helper::performClose(element(buttonless), env, control(buttonless)), failed("Window has no close option; use its in-window controls"));
    // Other had the keyboard focus, so a chord sent here would have closed it. Both windows
    // surviving shows that none was sent.
    EXPECT_TRUE(desktop->window(other));
    EXPECT_TRUE(desktop->window(buttonless));

    desktop->orderWindowFront(buttonless);
    desktop->focusWindow(buttonless);
    EXPECT_EQ(Helper::performClose(element(buttonless), env, control(buttonless)), Result::submitted());
    EXPECT_FALSE(desktop->window(buttonless));
    EXPECT_TRUE(desktop->window(other));
}

TEST_F(WindowStateTest, ADisabledCloseButtonNeverFallsToCommandW) {
    ax().configureWindow(plain, {.disabledButtons = {TitleBarButton::close}});
    // Focus and shortcut are both in place, so the chord would work if it were tried. The disabled
    // button is the one thing that stands in its way.
    desktop->focusWindow(plain);
    desktop->addCloseWindowShortcut(editor, 13, EventFlag::command);
    EXPECT_EQ(Helper::performClose(element(plain), AXWindowMutationEnvironment::live(), control(plain)),
              failed("Window has no close option; use its in-window controls"));
    EXPECT_TRUE(desktop->window(plain));
}

TEST_F(WindowStateTest, HungApplicationsEndInTheirFailureTexts) {
    // A hung application lets every message time out: making the scope alone outlasts the run.
    ax().setApplicationBehavior(hungApp, {.hung = true});
    auto env = AXWindowMutationEnvironment::live();
    const auto hung = control(hungWindow);
    ASSERT_TRUE(hung);
    EXPECT_EQ(Helper::performClose(element(hungWindow), env, hung), failed("Window timed out"));
    // With time left, the unanswered role read ends the run.
    const auto fresh = std::make_shared<WindowMutationControl>(hungApp, nullptr, monotonicNowSeconds() + 1.5);
    EXPECT_EQ(Helper::performClose(element(hungWindow), env, fresh), failed("Target window unresponsive"));
    EXPECT_TRUE(desktop->window(hungWindow));

    // A slow application answers, but the run outlives its 1.5 s.
    ax().setApplicationBehavior(hungApp, {.latency = 0.25});
    const auto slow = control(hungWindow);
    ASSERT_TRUE(slow);
    EXPECT_EQ(Helper::performMinimize(element(hungWindow), env, slow), failed("Window timed out"));
    // Running out of time must leave the window as it was.
    EXPECT_FALSE(desktop->window(hungWindow)->isMinimized);
}

TEST_F(WindowStateTest, MinimizeTriesAttributeThenButtonsThenKey) {
    const auto env = AXWindowMutationEnvironment::live();
    EXPECT_EQ(Helper::performMinimize(element(plain), env, control(plain)), Result::completed());
    EXPECT_TRUE(desktop->window(plain)->isMinimized);
    EXPECT_EQ(Helper::performMinimize(element(plain), env, control(plain)), Result::completed()); // already

    // Not settable, a disabled button: a collapse control in the top band is pressed.
    const auto bar = desktop->addWindow({.ownerPid = editor, .title = "Bar", .frame = {{300, 300}, {500, 400}}});
    ax().configureWindow(bar, {.disabledButtons = {TitleBarButton::minimize}});
    // Bar and the later window Bare differ only in title and in this element, so the Collapse
    // button alone turns a failure into a submitted press.
    ax().addElement(element(bar), {.role = "AXButton",
                                   .attributes = {{"AXTitle", platform::AccessibilityValue::string("Collapse")},
                                                  {"AXEnabled", platform::AccessibilityValue::boolean(true)}},
                                   .actions = {"AXPress"},
                                   .frame = platform::Rect{{10, 5}, {20, 20}}});
    // A press counts as submitted, while setting the attribute, as for Plain above, counts as
    // completed.
    EXPECT_EQ(Helper::performMinimize(element(bar), env, control(bar)), Result::submitted());
    EXPECT_EQ(ax().performedActions().back().title, "Collapse");

    // Nothing left to try.
    const auto bare = desktop->addWindow({.ownerPid = editor, .title = "Bare", .frame = {{300, 300}, {500, 400}}});
    ax().configureWindow(bare, {.disabledButtons = {TitleBarButton::minimize}});
    EXPECT_EQ(Helper::performMinimize(element(bare), env, control(bare)), failed("This window cannot be minimized"));
    EXPECT_FALSE(desktop->window(bare)->isMinimized);
}

TEST_F(WindowStateTest, ZoomAndFullScreen) {
    const auto zoom = AXZoomMutationEnvironment::live();
    const auto button = zoom.zoomButton(element(plain));
    ASSERT_TRUE(button.isValue());
    EXPECT_EQ(zoom.performAction(*button.get(), "AXPress"), platform::AccessibilityError::success);
    // Zoom fills the visible bounds and leaves the top 25 points free.
    EXPECT_EQ(desktop->window(plain)->frame, (platform::Rect{{0, 25}, {1440, 875}}));
    EXPECT_TRUE(zoom.fullScreenButton(element(buttonless)).isUnsupported());

    EXPECT_EQ(setFullScreenState(true, control(plain), element(plain)), Result::completed());
    EXPECT_EQ(desktop->window(plain)->frame, (platform::Rect{{0, 0}, {1440, 900}}));
    // Already there: completed without a claim.
    const auto again = control(plain);
    EXPECT_EQ(setFullScreenState(true, again, element(plain)), Result::completed());
    EXPECT_FALSE(again->committed());
    // The window is in full screen at this point, so the toggle leaves it and the zoomed frame
    // comes back.
    EXPECT_EQ(toggleFullScreenState(control(plain), element(plain)), Result::completed());
    EXPECT_EQ(desktop->window(plain)->frame, (platform::Rect{{0, 25}, {1440, 875}}));

    // A window whose full-screen state cannot be set.
    EXPECT_EQ(setFullScreenState(true, control(buttonless), element(buttonless)), failed("Not supported by this window"));
    // A control that already served an operation.
    const auto used = control(plain);
    // The first use is granted. The toggle below then finds the control taken and is cancelled,
    // which is why each operation in these tests gets a control of its own.
    EXPECT_TRUE(used->beginUse());
    EXPECT_EQ(toggleFullScreenState(used, element(plain)), Result::cancelled());
}

TEST_F(WindowStateTest, CloseAllPressesEveryButtonOrFallsBack) {
    const auto env = AXWindowMutationEnvironment::live();
    const auto notes = AccessibilityElement::application(editor);
    // The buttonless window makes the whole run fall back.
    EXPECT_EQ(Helper::performCloseAll(notes, env, control(plain, true)), WindowCloseAllOutcome::fallback());
    // Neither this window nor the sheet has a close button, so both must go before a full run is
    // possible.
    desktop->removeWindow(buttonless);
    desktop->removeWindow(sheet);
    desktop->addWindow({.ownerPid = editor, .title = "Second", .frame = {{0, 0}, {300, 300}}});
    // The count of 2 stands for Plain and Second, which also shows that the fallback run above
    // left Plain open.
    EXPECT_EQ(Helper::performCloseAll(notes, env, control(plain, true)), WindowCloseAllOutcome::finished(Result::submitted(), 2));
    EXPECT_TRUE(desktop->windows(editor).empty());
    // Plain is gone by now, so the control is made from Stuck's window. The outcome has to be the
    // first alternative of the variant.
    EXPECT_EQ(Helper::performCloseAll(notes, env, control(hungWindow, true)).value.index(), 0u);
}

TEST_F(WindowStateTest, ScopeRejectsAnotherFrontApplicationAndAReusedPid) {
    const auto scoped = control(plain);
    ASSERT_TRUE(scoped);
    EXPECT_TRUE(scoped->isStillValid());
    desktop->activateApplication(hungApp);
    EXPECT_FALSE(scoped->isStillValid());
    EXPECT_EQ(scoped->failure(), failed("Target window changed"));

    // Notes returns to the front first, so that the launch date is the only difference the second
    // control can object to.
    desktop->activateApplication(editor);
    const auto relaunched = control(plain);
    ASSERT_TRUE(relaunched);
    // Same pid, but a launch date of 3000 in place of 1000.5: the scope takes this for another
    // process that was given the old number.
    desktop->updateApplication(editor, [](platform::VirtualApplication& a) { a.launchDate = 3000; });
    EXPECT_FALSE(relaunched->isStillValid());
    EXPECT_EQ(relaunched->failure(), failed("Target window changed"));
}

TEST_F(WindowStateTest, ARecentPassSparesTheAccessibilityReads) {
    // Every message now moves the virtual clock by a millisecond, so the clock shows whether one
    // was sent.
    ax().setApplicationBehavior(editor, {.latency = 0.001});
    const auto scoped = control(sheet); // a sheet passes with accepts-unfocused
    ASSERT_TRUE(scoped);
    EXPECT_TRUE(scoped->isStillValid());
    const double after = clock().uptime();
    EXPECT_TRUE(scoped->isStillValid());
    EXPECT_EQ(clock().uptime(), after); // no message was sent
    // After 20 ms the earlier pass no longer counts as recent, and the next check has to ask the
    // application again.
    clock().advance(0.02);
    EXPECT_TRUE(scoped->isStillValid());
    EXPECT_GT(clock().uptime(), after + 0.02);
}

TEST_F(WindowStateTest, PlainReadsAndScreens) {
    EXPECT_FALSE(Helper::isWindowMinimized(element(plain)));
    EXPECT_EQ(Helper::getWindowFrame(element(plain)), (platform::Rect{{100, 100}, {600, 400}}));
    EXPECT_EQ(Helper::getWindowId(element(plain)), plain);
    EXPECT_TRUE(isWindowOnScreen(plain, editor));
    EXPECT_FALSE(isWindowOnScreen(plain, hungApp));
    EXPECT_TRUE(Helper::isStandardUsableWindow(element(plain)));
    // The set limits which of the application's windows may be returned.
    EXPECT_EQ(Helper::getWindow(AccessibilityElement::application(editor), std::set<platform::WindowID>{plain}).has_value(), true);
    // In a test process no window changes.
    EXPECT_EQ(Helper::closeWindow(element(plain)), failed("测试宿主禁止修改外部窗口"));
    EXPECT_EQ(Helper::closeAllWindows(AccessibilityElement::application(editor)), 0);
    EXPECT_TRUE(desktop->window(plain));

    // The screens leave a gap between x 1440 and 1441. The height of 450 is half of 900, so it
    // reads the same from the top or the bottom.
    const std::vector<platform::Screen> screens{{.frame = {{0, 0}, {1440, 900}}}, {.frame = {{1441, 0}, {800, 600}}}};
    EXPECT_EQ(Helper::screenForMouseLocation({1440, 450}, 900, screens)->frame, screens[0].frame); // 2-point rule
    EXPECT_EQ(Helper::screenForMouseLocation({1441.5, 450}, 900, screens)->frame, screens[1].frame);
    EXPECT_EQ(Helper::screenForMouseLocation({-3, 450}, 900, screens)->frame, screens[0].frame); // the first
    // The window spans x 1300 to 1600: 140 points lie on the first screen and 159 on the second,
    // so the larger share wins.
    EXPECT_EQ(Helper::screenForWindowFrame({{1300, 400}, {300, 100}}, 900, screens)->frame, screens[1].frame);
    // Zero width overlaps nothing. The screens' centres are at x 720 and 1841, so the second is
    // nearer to 5000.
    EXPECT_EQ(Helper::screenForWindowFrame({{5000, 400}, {0, 100}}, 900, screens)->frame, screens[1].frame); // nearest centre
    EXPECT_FALSE(Helper::screenForMouseLocation({0, 0}, 900, {}));
}

} // namespace
} // namespace morvane
