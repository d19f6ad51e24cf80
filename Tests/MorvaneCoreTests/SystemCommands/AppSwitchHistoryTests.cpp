/*
 * Checks the list of recently active applications and the rule for which ones can be switched to.
 * The first test records process ids and reads the order back. The second applies the rule to
 * running application records and to cached snapshots, so that the two overloads stay in step.
 */
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "Platform/Workspace.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::ActivationPolicy;
using platform::RunningApplication;

TEST(AppSwitchHistoryTest, MostRecentFirstWithoutRepeatsAndAtMostThirtyTwo) {
    auto history = AppSwitchHistory::make();
    // Forty ids go into 32 places, so 1 to 8 drop off the old end, leaving 40 in front and 9 last.
    for (platform::ProcessID pid = 1; pid <= 40; ++pid) history->recordActive(pid, false);
    auto recent = history->recentPIDs();
    ASSERT_EQ(recent.size(), 32u);
    EXPECT_EQ(recent.front(), 40);
    EXPECT_EQ(recent.back(), 9);
    // An id already listed moves to the front without taking a second place, so nothing drops off.
    history->recordActive(20, false);
    recent = history->recentPIDs();
    EXPECT_EQ(recent.front(), 20);
    EXPECT_EQ(std::count(recent.begin(), recent.end(), 20), 1);
    EXPECT_EQ(recent.size(), 32u);
    // Zero and negative ids are ignored and leave the order untouched.
    for (const platform::ProcessID ignored : {0, -3}) history->recordActive(ignored, false);
    EXPECT_EQ(history->recentPIDs(), recent);
    history->remove(20);
    EXPECT_EQ(history->recentPIDs().front(), 40);
}

TEST(AppSwitchHistoryTest, WhichApplicationsAreSwitchable) {
    const auto app = [](std::string bundle, ActivationPolicy policy, bool terminated = false) {
        RunningApplication a;
        a.pid = 50;
        a.bundleIdentifier = std::move(bundle);
        a.activationPolicy = policy;
        a.isTerminated = terminated;
        return a;
    };
    EXPECT_TRUE(AppSwitchHistory::isSwitchable(app("org.example.editor", ActivationPolicy::regular), false));
    EXPECT_FALSE(AppSwitchHistory::isSwitchable(app("org.example.editor", ActivationPolicy::regular, true), false));
    // These are refused by bundle identifier even with the regular policy and the flag set, a
    // combination that lets other applications through.
    for (const auto* excluded : {"com.apple.Spotlight", "com.apple.controlcenter", "com.apple.notificationcenterui"}) {
        EXPECT_FALSE(AppSwitchHistory::isSwitchable(app(excluded, ActivationPolicy::regular), true)) << excluded;
    }
    EXPECT_TRUE(AppSwitchHistory::isSwitchable(app("org.example.helper", ActivationPolicy::accessory), true));
    // The flag that goes with accessory applications does not open the way for prohibited ones.
    EXPECT_FALSE(AppSwitchHistory::isSwitchable(app("org.example.agent", ActivationPolicy::prohibited), true));

    CachedProcessSnapshot snapshot;
    snapshot.pid = 51;
    snapshot.bundleIdentifier = "org.example.helper";
    snapshot.activationPolicy = ActivationPolicy::accessory;
    EXPECT_TRUE(AppSwitchHistory::isSwitchable(snapshot, true));
    snapshot.activationPolicy = ActivationPolicy::regular;
    EXPECT_TRUE(AppSwitchHistory::isSwitchable(snapshot, false));
    snapshot.isTerminated = true;
    EXPECT_FALSE(AppSwitchHistory::isSwitchable(snapshot, false));
}

} // namespace
} // namespace morvane
