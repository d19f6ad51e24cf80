/*
 * Covers what the switcher remembers about windows: which space they belong to, accessibility
 * elements cached across spaces, and the order in which windows and applications were last used.
 * The stores are bounded, and the tests overfill them to see which entry leaves. The cache evicts
 * by age of insertion, while the tracker moves an entry to the front at each new use. The tracker
 * also decides whether an application should be tracked, and its clock is replaced so that
 * back-off times pass without waiting.
 */
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/Windows/WindowServerSpaces.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

namespace morvane {
namespace {

using C = WindowCatalogSpaceClassification;

TEST(SwitcherSpaces, ClassificationAndTheCrossSpaceCache) {
    // An empty snapshot carries no space data, so the on-screen flag alone decides: true gives
    // unknown, false gives notOrderedIn.
    const WindowServerSpaceInspector::Snapshot none;
    EXPECT_EQ(WindowServerSpaceInspector::classify(5, true, none), C::unknown);
    EXPECT_EQ(WindowServerSpaceInspector::classify(5, false, none), C::notOrderedIn);
    // Window 1 is listed in the active space and 2 in an inactive one. Membership wins over the
    // flag, so 1 is active although it is reported off screen; the flag matters just for window 9,
    // which is in neither set.
    const WindowServerSpaceInspector::Snapshot spaces{{1}, {2}, true};
    EXPECT_EQ(WindowServerSpaceInspector::classify(1, false, spaces), C::activeSpace);
    EXPECT_EQ(WindowServerSpaceInspector::classify(9, true, spaces), C::activeSpace) << "on screen without a space";
    EXPECT_EQ(WindowServerSpaceInspector::classify(2, false, spaces), C::inactiveSpaceOnly);
    EXPECT_EQ(WindowServerSpaceInspector::classify(9, false, spaces), C::notOrderedIn);

    CrossSpaceAXWindowCache cache(160);
    const auto element = [](int n) { return platform::AccessibilityElement::application(n); };
    // A process id or window id of 0 is no valid key, and the store ignores it.
    cache.store(0, 1, element(1));
    cache.store(1, 0, element(1));
    EXPECT_TRUE(cache.keys().empty());
    // Fills the cache to its capacity. The first key is process 2 with window 1, since 1 % 3 + 1
    // is 2, and window ids rise in the order of insertion.
    for (int i = 1; i <= 160; ++i) cache.store(i % 3 + 1, static_cast<platform::WindowID>(i), element(i));
    cache.store(2, 1, element(99)); // again: keeps its place
    (void)cache.element(2, 1);
    cache.store(7, 500, element(7));
    EXPECT_FALSE(cache.element(2, 1)) << "the 161st key evicts the first stored";
    EXPECT_EQ(cache.keys().size(), 160u);
    cache.removeAll(3);
    // Process 3 owned windows 2, 5 and so on up to 158, which is 53 keys, so 107 remain. They must
    // still be in insertion order, seen here as rising window ids; the last key, window 500, is
    // left out of the check.
    const auto keys = cache.keys();
    EXPECT_TRUE(std::ranges::none_of(keys, [](const auto& k) { return k.pid == 3; }));
    EXPECT_TRUE(std::ranges::is_sorted(keys | std::views::take(keys.size() - 1), {}, &CrossSpaceAXWindowCache::Key::windowID));
}

TEST(SwitcherRecency, ListsAreBoundedAndMostRecentFirst) {
    auto tracker = WindowMRUTracker::make(/*ownPID*/ 1);
    // 130 distinct windows spread over 70 processes, 100 to 169. The window list keeps 128, so
    // windows 1000 and 1001 drop out; the last record has 129 % 70 = 59, hence process 159.
    for (int i = 0; i < 130; ++i) tracker->recordFocused(100 + i % 70, static_cast<platform::WindowID>(1000 + i));
    EXPECT_EQ(tracker->snapshotRecords().size(), 128u);
    EXPECT_EQ(tracker->snapshotRecords().front(), (WindowMRURecord{100 + 129 % 70, 1129}));
    EXPECT_FALSE(tracker->windowRank(100, 1000)) << "the oldest records went";
    EXPECT_EQ(tracker->snapshotAppOrder().size(), 64u);
    // Processes 100 to 159 were seen a second time, so 160, last seen at step 60, is the least
    // recent and falls outside the 64 kept.
    EXPECT_FALSE(tracker->appRank(100 + 130 % 70)) << "the least recent application went";

    // Recording a known window moves its entry to the front and adds no second one.
    tracker->recordFocused(105, 1005);
    tracker->recordFocused(105, 1005);
    EXPECT_EQ(tracker->windowRank(105, 1005), 0);
    EXPECT_EQ(tracker->appRank(105), 0);
    EXPECT_EQ(std::ranges::count(tracker->snapshotRecords(), WindowMRURecord{105, 1005}), 1);

    const auto before = tracker->snapshotRecords();
    for (const auto& [pid, window] : std::vector<std::pair<int, platform::WindowID>>{{1, 9}, {0, 9}, {105, 0}}) {
        tracker->recordFocused(pid, window);
    }
    EXPECT_EQ(tracker->snapshotRecords(), before) << "own pid, pid 0 and window 0 record nothing";
    EXPECT_FALSE(tracker->windowRank(0, 9));
    const auto epoch = tracker->activationEpoch();
    // The tracker's own activation advances the epoch but records no window. Its windows enter the
    // list through recordSettingsWindowFocused, which files them under the own process id.
    tracker->recordAppActivated(1);
    EXPECT_EQ(tracker->activationEpoch(), epoch + 1);
    EXPECT_EQ(tracker->snapshotRecords(), before);
    tracker->recordSettingsWindowFocused(77);
    EXPECT_EQ(tracker->windowRank(1, 77), 0);
    EXPECT_EQ(tracker->appRank(1), 0);
    tracker->removeApp(105);
    EXPECT_FALSE(tracker->windowRank(105, 1005));
    EXPECT_FALSE(tracker->appRank(105));
    tracker->reset();
    EXPECT_TRUE(tracker->snapshotRecords().empty());
}

TEST(SwitcherRecency, TimedOutApplicationsBackOffFor30Seconds) {
    auto tracker = WindowMRUTracker::make(1);
    double clock = 100;
    // The clock is captured by reference, so assigning to the variable moves the tracker's time.
    tracker->now = [&clock] { return clock; };
    tracker->ignoredAppChecker = [](const auto& bundle, const auto&, const auto&) { return bundle == "org.example.ignored"; };
    EXPECT_TRUE(tracker->shouldTrack(42, "org.example.app", std::nullopt, std::nullopt));
    EXPECT_FALSE(tracker->shouldTrack(42, "org.example.ignored", std::nullopt, std::nullopt));
    EXPECT_FALSE(tracker->shouldTrack(1, std::nullopt, std::nullopt, std::nullopt));
    // Noted at 100, the back-off ends at 130: 129.9 is still blocked, and 130 itself is allowed
    // again.
    tracker->noteAXTimeout(42, WindowMRUTracker::axTimeoutBackoff);
    clock = 129.9;
    EXPECT_FALSE(tracker->shouldTrack(42, "org.example.app", std::nullopt, std::nullopt));
    tracker->recordAppActivated(42);
    EXPECT_EQ(tracker->appRank(42), 0) << "activations still order it";
    clock = 130;
    EXPECT_TRUE(tracker->shouldTrack(42, "org.example.app", std::nullopt, std::nullopt));

    // The 65th entry prunes every expired one at once.
    for (int pid = 200; pid < 264; ++pid) tracker->noteAXTimeout(pid, 0.5); // at least 1 s
    // The 64 short back-offs were noted at 130 and raised to 1 second, so they ended at 131. At
    // 140 process 200 is free, while 300 is blocked until 170.
    clock = 140;
    tracker->noteAXTimeout(300, 30);
    EXPECT_TRUE(tracker->shouldTrack(200, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(tracker->shouldTrack(300, std::nullopt, std::nullopt, std::nullopt));
}

} // namespace
} // namespace morvane
