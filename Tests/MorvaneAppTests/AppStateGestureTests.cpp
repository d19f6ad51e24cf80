/*
 * Drives an app state through whole strokes by calling its gesture callbacks directly: start or
 * late start, then optionally an update, then end, cancel or dismiss. Replaced engine hooks supply
 * the screen and target and collect usage counts and journal entries, while the window log
 * collects trail and sound calls. Time passes only on the test's loop and clock, so the tests can
 * stop just before or just after the trail's delay. Each stroke needs its start first, and the
 * checks compare exact call sequences, so an extra or missing call fails.
 */
#include "AppStateFixture.hpp"

#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class GestureLifecycleTest : public AppStateTest {
protected:
    // The hooks go in before the options are moved into makeState. They capture this and read the
    // fields at call time, so a test can change screen or target after the state exists and the
    // next stroke sees it.
    void SetUp() override {
        AppStateTest::SetUp();
        auto options = stateOptions();
        auto& engine = *options.engine;
        engine.screenForPoint = [this](platform::Point) { return screen; };
        engine.activeTargetBundleId = [this] { return target; };
        engine.frontmostBundleId = [] { return std::optional<std::string>("com.example.front"); };
        engine.recordSuccess = [this](UUID id, bool, double duration, double, auto) {
            successes.push_back(id);
            durations.push_back(duration);
        };
        engine.recordUnrecognized = [this](double, auto) { ++unrecognized; };
        engine.journal = [this](const BehaviorEvent& event, const std::optional<RuntimePrivacy::RecordingLease>& lease,
                                std::shared_ptr<const RuntimePrivacy>) {
            // Only entries that come with a recording lease are kept, so an empty list means
            // nothing was handed on with permission to record.
            if (lease) journalled.push_back(event.kind);
        };
        // Set before makeState so the state starts with sounds on; the tests that expect "Tink" or
        // "Funk" rely on it.
        configuration.stored.general.soundFeedback = true;
        makeState(std::move(options));
        rule = state->config.profiles.front().rules.front();
    }
    // Leaves out setStrokeVisible so that tests can compare the whole remaining sequence, order
    // included, without listing those calls.
    std::vector<std::string> trailCalls() const {
        std::vector<std::string> out;
        for (const auto& call : windows.log->calls("trail")) {
            if (call.operation != "setStrokeVisible") out.push_back(call.operation);
        }
        return out;
    }
    std::vector<std::string> sounds() const {
        std::vector<std::string> out;
        for (const auto& call : windows.log->calls("sound")) out.push_back(call.detail);
        return out;
    }

    std::optional<platform::Rect> screen = platform::Rect{{0, 0}, {1440, 900}};
    std::optional<std::string> target = "com.example.editor";
    std::vector<UUID> successes;
    std::vector<double> durations;
    int unrecognized = 0;
    std::vector<BehaviorEventKind> journalled; // entries handed on under a lease
    GestureRule rule;
};

TEST_F(GestureLifecycleTest, QuickClickShowsAndRecordsNothing) {
    state->gestureDidStart({10, 10});
    clock().advance(0.05);
    state->gestureDidEnd("", std::nullopt);
    // Runs well past the trail's delay: a presentation still pending after the release would show
    // up in the checks below.
    loop().runFor(1);
    EXPECT_TRUE(trailCalls().empty());
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(successes.empty());
    EXPECT_EQ(unrecognized, 0);
    EXPECT_FALSE(state->activeGestureBundleID);
    EXPECT_FALSE(state->gestureStartedAt);
    EXPECT_FALSE(state->cachedLearningStage);
    EXPECT_EQ(state->lastResolvedGestureBundleID, "com.example.editor");
}

TEST_F(GestureLifecycleTest, TrailAppearsAfterTheDelayOrAtTheFirstUpdate) {
    state->gestureDidStart({10, 10});
    // Two steps of 0.1 bracket the delay: nothing at 0.1, shown by 0.2.
    loop().runFor(0.1);
    EXPECT_TRUE(trailCalls().empty());
    loop().runFor(0.1);
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show"}));
    EXPECT_EQ(windows.log->calls("trail", "show").front().detail, "com.example.editor");
    state->gestureDidCancel();
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show", "cancel"}));

    windows.log->clear();
    state->gestureDidStart({10, 10});
    // No time has passed since the start, so the update itself must bring up the trail; the run
    // that follows proves the delayed presentation does not show it a second time.
    state->gestureDidUpdate({{10, 10}, {40, 10}}, "R", rule);
    loop().runFor(1);
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show", "update"}));
    state->gestureDidDismiss();
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show", "update", "hideInstantly"}));
}

// The engine tells of a start only once the gesture needs the main thread: the trail is still
// due at the delay after the press, at once when the press was held still that long.
TEST_F(GestureLifecycleTest, AStartToldLateKeepsTheTrailDueAtTheDelayAfterThePress) {
    // The press is already 0.15 old, which reaches the delay, so the trail shows within this call
    // and not on a later loop turn.
    state->gestureDidStartLate({10, 10}, target, 0.15);
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show"}));
    loop().runFor(1);
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show"}));
    // Ends the first stroke before the log is cleared, so its closing call does not leak into the
    // second sequence.
    state->gestureDidDismiss();

    windows.log->clear();
    state->gestureDidStartLate({10, 10}, target, 0.05);
    // Age counts from the press: 0.05 + 0.09 = 0.14 is still too early, and 0.02 more makes 0.16,
    // which is past the delay.
    loop().runFor(0.09);
    EXPECT_TRUE(trailCalls().empty());
    loop().runFor(0.02);
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show"}));
    state->gestureDidDismiss();
}

TEST_F(GestureLifecycleTest, WithTheTrailAndTheBadgeOffNothingIsPresentedButTheStrokeIsStillCounted) {
    // Changed on the live state, not the stored configuration, so no reapply is needed. The sound
    // has its own switch and still plays.
    state->config.general.showGestureTrail = false;
    state->config.general.showActionHUD = false;
    state->gestureDidStart({10, 10});
    loop().runFor(1);
    state->gestureDidEnd(rule.pattern, rule);
    loop().runFor(1);
    EXPECT_TRUE(trailCalls().empty());
    EXPECT_EQ(successes, std::vector<UUID>{rule.id});
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Tink"}));
}

// With nothing shown the engine tells of a stroke only at its release: its duration still runs
// from the press.
TEST_F(GestureLifecycleTest, AStartToldAtTheReleaseCountsTheStrokeFromItsPress) {
    state->config.general.showGestureTrail = false;
    state->config.general.showActionHUD = false;
    state->gestureDidStartLate({10, 10}, target, 0.4);
    state->gestureDidEnd(rule.pattern, rule, target);
    EXPECT_TRUE(trailCalls().empty());
    EXPECT_EQ(successes, std::vector<UUID>{rule.id});
    // Stops the test here if nothing was recorded, since indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(durations.size(), 1u);
    EXPECT_NEAR(durations[0], 0.4, 0.05);
    EXPECT_EQ(state->lastResolvedGestureBundleID, target);
}

TEST_F(GestureLifecycleTest, QuickStrokeIsShownThenCompletedAndCounted) {
    state->gestureDidStart({10, 10});
    // The loop has not run, so the delay cannot have shown the trail: the end has to show it
    // before completing it. The later run checks that the start's delayed presentation adds no
    // third call.
    state->gestureDidEnd(rule.pattern, rule);
    EXPECT_EQ(trailCalls(), (std::vector<std::string>{"show", "complete"}));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Tink"}));
    EXPECT_EQ(successes, std::vector<UUID>{rule.id});
    loop().runFor(1);
    EXPECT_EQ(trailCalls().size(), 2u);
}

TEST_F(GestureLifecycleTest, UnmatchedStrokeSuggestsTheNearestRuleAndPlaysFunk) {
    state->gestureDidStart({10, 10});
    // One extra letter keeps the pattern close to an existing rule, and nullopt reports it as
    // unmatched, so there is a near rule to suggest.
    state->gestureDidEnd(rule.pattern + "Z", std::nullopt);
    const auto complete = windows.log->calls("trail", "complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_NE(complete.front().detail.find("suggested="), std::string::npos);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"Funk"}));
}

TEST_F(GestureLifecycleTest, UsageCountsIgnoreTheConsentGateWhileTheJournalFollowsIt) {
    // The journal's switch governs the journal entry only: the counts behind the home page, the
    // rules page and the efficiency report are written either way.
    for (const bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "journal on" : "journal off");
        // Both passes share one fixture, so results of the first would otherwise add to the
        // second.
        successes.clear();
        unrecognized = 0;
        journalled.clear();
        configuration.stored.general.enableBehaviorJournal = journal;
        state->applyStoredConfiguration();
        // Checks the precondition: unless the permission to record really follows the switch, the
        // journal expectations below would prove nothing.
        ASSERT_EQ(state->privacy().authorizeRecording().has_value(), journal);
        // Three strokes per pass: a match, a miss and an empty click. The click counts nowhere,
        // which leaves one success and one unrecognized; with the journal on, the hit comes before
        // the miss.
        state->gestureDidStart({10, 10});
        state->gestureDidEnd(rule.pattern, rule);
        state->gestureDidStart({10, 10});
        state->gestureDidEnd("UDUD", std::nullopt);
        state->gestureDidStart({10, 10});
        state->gestureDidEnd("", std::nullopt);
        EXPECT_EQ(successes, std::vector<UUID>{rule.id});
        EXPECT_EQ(unrecognized, 1);
        EXPECT_EQ(journalled, journal ? (std::vector<BehaviorEventKind>{BehaviorEventKind::gestureHit, BehaviorEventKind::gestureMiss})
                                      : std::vector<BehaviorEventKind>{});
    }
}

TEST_F(GestureLifecycleTest, PausedStateIgnoresStartsAndNoScreenArmsNothing) {
    state->toggleEnabled();
    state->gestureDidStart({10, 10});
    EXPECT_FALSE(state->gestureStartedAt);
    state->toggleEnabled();
    // With no screen for the point, the stroke still starts and gets its start time, but no trail
    // presentation is scheduled.
    screen.reset();
    state->gestureDidStart({10, 10});
    EXPECT_TRUE(state->gestureStartedAt);
    EXPECT_FALSE(state->hasPendingTrailPresentation());
    loop().runFor(1);
    EXPECT_TRUE(trailCalls().empty());
}

TEST_F(GestureLifecycleTest, SlotsWithoutTargetReadTheEngine) {
    target = "com.example.captured";
    state->gestureDidStart({10, 10});
    EXPECT_EQ(state->activeGestureBundleID, "com.example.captured");
    state->gestureDidEnd("", std::nullopt);
    // With no captured target, the next start falls back to the frontmost application's identifier
    // from the hook in SetUp.
    target.reset();
    state->gestureDidStart({10, 10});
    EXPECT_EQ(state->activeGestureBundleID, "com.example.front");
}

} // namespace
} // namespace morvane::app::testing
