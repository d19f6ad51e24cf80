/*
 * Checks how an application brings itself or another one to the front, and how a process is
 * recognised again later. Self activation runs against recorded callbacks, so both the chosen path
 * and the exact order of steps can be compared. The remaining checks use a virtual desktop that
 * must be installed before the live functions are called and replaced at the end.
 */
#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The callbacks capture this probe's address, so it must stay in place while the environment is in
// use. The three flags come first because the test initialises them by position.
struct SelfProbe {
    bool front = false, opened = false, activated = false;
    std::vector<std::string> calls;
    // Starts at a value no case passes, so the 0 expected for a missing window proves that the
    // front step really wrote it.
    std::uint32_t window = 99;
    SelfActivationEnvironment env() {
        return {[this] { calls.push_back("policy"); },
                [this](platform::ProcessID pid, std::uint32_t w) {
                    calls.push_back("front");
                    window = w;
                    // Succeeds only for the pid that the last callback reports as the own process,
                    // so asking for any other pid would fail the first case.
                    return pid == 7 && front;
                },
                [this] { calls.push_back("sync"); },
                [this] {
                    calls.push_back("open");
                    return opened;
                },
                [this] {
                    calls.push_back("appkit");
                    return activated;
                },
                [] { return platform::ProcessID{7}; }};
    }
};

TEST(CooperativeAppActivationTest, SelfActivationPaths) {
    struct Case {
        bool front, opened, activated;
        SelfActivationOutcome outcome;
        std::vector<std::string> calls;
    };
    // Success at the front step ends the sequence after a sync. Otherwise open and appkit both
    // run, even when open has succeeded, and the result of open is what selects workspaceFallback
    // over appKitFallback.
    const Case cases[] = {
        {true, true, true, {SelfActivationPath::skyLight, true}, {"policy", "front", "sync"}},
        {false, true, false, {SelfActivationPath::workspaceFallback, true}, {"policy", "front", "open", "appkit"}},
        {false, false, true, {SelfActivationPath::appKitFallback, true}, {"policy", "front", "open", "appkit"}},
        {false, false, false, {SelfActivationPath::appKitFallback, false}, {"policy", "front", "open", "appkit"}},
    };
    for (const auto& c : cases) {
        SelfProbe p{c.front, c.opened, c.activated};
        EXPECT_EQ(CooperativeAppActivation::activateSelfWindow(std::nullopt, p.env()), c.outcome);
        EXPECT_EQ(p.calls, c.calls);
        EXPECT_EQ(p.window, 0u) << "no window: 0";
    }
    EXPECT_EQ(selfActivationPathFromString("workspaceFallback"), SelfActivationPath::workspaceFallback);
    // Names must match exactly, case included: the enumerator is spelled skyLight.
    EXPECT_EQ(selfActivationPathFromString("skylight"), std::nullopt);
}

TEST(CooperativeAppActivationTest, LiveStepsOnTheVirtualDesktop) {
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    const auto app = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor", .launchDate = 1.8e9});
    desktop->addWindow({.ownerPid = app, .title = "Draft", .frame = {{0, 0}, {400, 300}}});
    EXPECT_TRUE(CooperativeAppActivation::activate(app));
    EXPECT_EQ(desktop->frontmostPid(), app);
    // In a test process the live self activation neither asks for the front nor opens anything.
    const auto live = SelfActivationEnvironment::live();
    EXPECT_FALSE(live.activateViaSkyLight(desktop->ownPid(), 0));
    EXPECT_FALSE(live.openSelfViaWorkspace());
    EXPECT_EQ(desktop->frontmostPid(), app);

    // Keeps a copy from before the termination, because the last identity check needs the
    // remembered values once the process is gone.
    const auto remembered = *desktop->services().workspace->application(app);
    EXPECT_TRUE(ProcessLaunchIdentity::isSameProcess(remembered, app, 1.8e9));
    // The pid alone is not enough, since a system can reuse it. The same pid with a launch date
    // one second off is a different process.
    EXPECT_FALSE(ProcessLaunchIdentity::isSameProcess(remembered, app, 1.8e9 - 1)) << "a process started at another time";
    desktop->terminateApplication(app);
    EXPECT_FALSE(CooperativeAppActivation::activate(app));
    // Pid and launch date both match here, yet the answer is no because the process no longer
    // runs.
    EXPECT_FALSE(ProcessLaunchIdentity::isSameProcess(remembered, app, 1.8e9));
    // Replaces the installed services, so the virtual desktop does not stay in place for later
    // tests.
    platform::install({});
}

} // namespace
} // namespace morvane
