/*
 * Tests the workspace service of the simulated desktop: application life cycle notices, launching,
 * URL routing and distributed notifications. Changes made through the desktop or the service take
 * effect at once, but observers and completion handlers are called only when the main loop runs.
 * Tests that listen therefore register first, act, run the loop until idle and only then compare
 * what was collected. Desktop and service act on the same state, so a change made through one is
 * visible through the other.
 */
#include "Platform/DistributedNotification.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualWorkspace.hpp"
#include "Platform/Workspace.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

using Kind = WorkspaceNotification::Kind;

class WorkspaceTest : public testing::VirtualTimeTest {
protected:
    Workspace& workspace() { return *desktop->services().workspace; }
    std::shared_ptr<VirtualDesktop> desktop = VirtualDesktop::create();
};

TEST_F(WorkspaceTest, ChangesAreAnnouncedOnTheMainLoopWithTheApplicationAsItWas) {
    std::vector<std::pair<Kind, ProcessID>> seen;
    std::optional<RunningApplication> terminated;
    workspace().observe([&](const WorkspaceNotification& n) {
        // Notices that concern no application are recorded with pid 0, as the space change and the
        // sleep are in the expected list.
        seen.emplace_back(n.kind, n.application ? n.application->pid : 0);
        // The copy in the notice is kept because the workspace no longer finds the application
        // once it has ended.
        if (n.kind == Kind::didTerminateApplication) terminated = n.application;
    });
    const ProcessID a = desktop->addApplication({.bundleIdentifier = "com.example.a", .name = "A"});
    const ProcessID b = desktop->addApplication({.bundleIdentifier = "com.example.b", .name = "B"});
    EXPECT_TRUE(workspace().activate(a));
    // Activating b while a is in front gives two notices, a's deactivation and then b's
    // activation. Hiding b below gives the hide first and then the deactivation, and nothing else
    // is activated in its place, although a is still running.
    EXPECT_TRUE(workspace().activate(b));
    EXPECT_TRUE(workspace().hide(b));
    desktop->terminateApplication(a);
    desktop->setActiveSpace(3);
    desktop->simulateSleep();
    EXPECT_TRUE(seen.empty()); // nothing before the main loop runs

    loop().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::pair<Kind, ProcessID>>{
                        {Kind::didLaunchApplication, a},     {Kind::didLaunchApplication, b},
                        {Kind::didActivateApplication, a},   {Kind::didDeactivateApplication, a},
                        {Kind::didActivateApplication, b},   {Kind::didHideApplication, b},
                        {Kind::didDeactivateApplication, b}, {Kind::didTerminateApplication, a},
                        {Kind::activeSpaceDidChange, 0},     {Kind::willSleep, 0}}));
    ASSERT_TRUE(terminated);
    // The copy is marked as terminated yet keeps its identity, so an observer can still tell which
    // application ended.
    EXPECT_TRUE(terminated->isTerminated);
    EXPECT_EQ(terminated->bundleIdentifier, "com.example.a");
    EXPECT_FALSE(workspace().application(a));
    EXPECT_FALSE(workspace().activate(a));
    EXPECT_FALSE(workspace().frontmostApplication()); // the hidden one gave up the front
}

// A running process has a launch date: an added application without one is stamped with the
// wall clock (the engine treats an application without one as of unknown identity); a given one
// is kept.
TEST_F(WorkspaceTest, AnAddedApplicationHasALaunchDate) {
    const ProcessID stamped = desktop->addApplication({.bundleIdentifier = "com.example.a", .name = "A"});
    const ProcessID given = desktop->addApplication({.bundleIdentifier = "com.example.b", .name = "B", .launchDate = 100.0});
    // The comparison is exact, so nothing may advance the clock between adding the application and
    // this read.
    EXPECT_EQ(workspace().application(stamped)->launchDate, clock().wall());
    EXPECT_EQ(workspace().application(given)->launchDate, 100.0);
}

TEST_F(WorkspaceTest, TheOwnProcessIsARunningApplicationThatCanActivateItself) {
    // The test adds no application: the desktop must already list its own process as running.
    const ProcessID own = workspace().currentProcessID();
    ASSERT_TRUE(workspace().application(own));
    EXPECT_TRUE(workspace().activate(own));
    EXPECT_EQ(workspace().frontmostApplication()->pid, own);
    EXPECT_TRUE(workspace().frontmostApplication()->isActive);
}

TEST_F(WorkspaceTest, RemovedObserverHearsNothingQueued) {
    int calls = 0;
    const ObserverID id = workspace().observe([&](const WorkspaceNotification&) { ++calls; });
    desktop->addApplication({.name = "A"});
    // The launch is already queued at this point, so removing the observer has to stop pending
    // deliveries as well as later ones. Otherwise a callback could reach captured variables that
    // no longer exist.
    workspace().removeObserver(id);
    loop().runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(WorkspaceTest, OpenURLIsRecordedAndRoutedByScheme) {
    desktop->installApplication({.bundleIdentifier = "com.example.browser", .name = "Browser",
                                 .bundlePath = "/Applications/Browser.app", .urlSchemes = {"https"}});
    // The scheme is matched without regard to case, HTTPS against the registered https, while the
    // URL is recorded and handed over exactly as written.
    EXPECT_TRUE(workspace().openURL("HTTPS://example.com/a"));
    const auto browser = desktop->application("com.example.browser");
    ASSERT_TRUE(browser); // launched to open it
    EXPECT_EQ(workspace().frontmostApplication()->pid, browser->pid);
    EXPECT_EQ(desktop->receivedURLs(browser->pid), std::vector<std::string>{"HTTPS://example.com/a"});

    // Failure has two forms. An unknown scheme is refused but still recorded as opened; a text
    // with no colon, or with nothing before it, has no scheme and is refused without a record.
    EXPECT_FALSE(workspace().openURL("x-unknown:thing"));
    EXPECT_FALSE(workspace().openURL("no scheme"));
    EXPECT_FALSE(workspace().openURL(":empty"));
    EXPECT_EQ(desktop->openedURLs(), (std::vector<std::string>{"HTTPS://example.com/a", "x-unknown:thing"}));
}

TEST_F(WorkspaceTest, OpenApplicationLaunchesAnInstalledOneAndCompletesOnTheMainLoop) {
    desktop->installApplication({.bundleIdentifier = "com.example.mail", .name = "Mail", .bundlePath = "/Applications/Mail.app"});
    EXPECT_EQ(workspace().urlForApplication("com.example.mail"), "/Applications/Mail.app");
    EXPECT_FALSE(workspace().urlForApplication("com.example.none"));

    std::optional<RunningApplication> opened;
    std::optional<WorkspaceError> error;
    workspace().openApplication("/Applications/Mail.app", true, [&](auto app, auto e) { opened = app; error = e; });
    // The handler must not run inside the call, so the result is still empty until the loop has
    // run.
    EXPECT_FALSE(opened);
    loop().runUntilIdle();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(error);
    EXPECT_TRUE(opened->isActive);
    EXPECT_EQ(opened->launchDate, clock().wall());

    // The variable still holds the application from the first launch. It can only be empty
    // afterwards if this handler ran too and passed no application with its error.
    workspace().openApplication("/Applications/None.app", true, [&](auto app, auto e) { opened = app; error = e; });
    loop().runUntilIdle();
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, WorkspaceError::applicationNotFound);
}

TEST_F(WorkspaceTest, DistributedNotificationsCarryTheirSenderAndFilterByNameAndObject) {
    std::vector<DistributedNotification> reopen, locks;
    workspace().observeDistributed("com.example.fenro.reopen", "com.example.fenro",
                                   [&](const DistributedNotification& n) { reopen.push_back(n); });
    // A missing name and object match everything, so this observer also gets the reopen notices
    // and has to pick out the lock notices by prefix itself.
    workspace().observeDistributed(std::nullopt, std::nullopt, [&](const DistributedNotification& n) {
        if (n.name.starts_with("com.apple.screenIs")) locks.push_back(n);
    });
    workspace().postDistributed("com.example.fenro.reopen", "com.example.fenro");
    // The name fits but the object does not, so the first observer skips this one. It hears the
    // post before it and the delivery after it, two in all.
    workspace().postDistributed("com.example.fenro.reopen", "com.example.other");
    desktop->virtualWorkspace()->deliverDistributed({.name = "com.example.fenro.reopen", .object = "com.example.fenro", .senderPid = 4321});
    desktop->setScreenLocked(true);
    desktop->setScreenLocked(false);
    loop().runUntilIdle();

    ASSERT_EQ(reopen.size(), 2u);
    // A notification posted through the workspace carries the desktop's own pid as sender, while a
    // delivered one keeps the pid it was given. Receivers can thus tell their own posts from those
    // of another process.
    EXPECT_EQ(reopen[0].senderPid, desktop->ownPid());
    EXPECT_EQ(reopen[1].senderPid, 4321);
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(locks[0].name, VirtualWorkspace::screenLockedNotification);
    EXPECT_EQ(locks[1].name, VirtualWorkspace::screenUnlockedNotification);
    EXPECT_EQ(locks[0].senderPid, VirtualDesktop::systemPid);
}

} // namespace
} // namespace morvane::platform
