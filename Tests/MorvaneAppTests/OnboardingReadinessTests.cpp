/*
 * Checks how a readiness snapshot is turned into a state per feature and one suggested action, how
 * the AI checks feed into it, and how a listening supervisor fills it. The rule tests begin with a
 * snapshot in which everything runs and spoil single facts, so a change in the result can be
 * traced to its cause. The AI state depends on two replaceable checks, first given fixed answers
 * and then used live. A last test covers the gate that holds back voice calls until voice control
 * has been switched on.
 */
#include "ListeningFixture.hpp"
#include "MorvaneApp/AppState/OnboardingReadinessSnapshot.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace morvane::app::testing {
namespace {

using Snapshot = OnboardingReadinessSnapshot;
using Feature = Snapshot::Feature;
using S = Snapshot::FeatureState;

// The baseline where gestures, snapping and trackpad all run. AI stays off here, so tests about it
// must switch it on themselves.
Snapshot ready() {
    Snapshot s;
    s.enabled = s.accessibility = s.inputMonitoring = s.gesturesRunning = s.trackpadRunning = s.postEvent = true;
    s.config.general.enableWindowSnapping = true;
    s.config.general.enableTrackpadGestures = true;
    return s;
}

// Precedence as the rows show it: a feature's own switch, then the pause, then a relaunch, then
// permissions, then a stopped tap or bridge. A row with two facts set at once pins which of them
// wins.
TEST(OnboardingReadiness, GestureSnappingAndTrackpadRulesInOrder) {
    struct Row {
        const char* name;
        std::function<void(Snapshot&)> change;
        S gestures, snapping, trackpad;
        Snapshot::Action action;
    };
    // The action follows from what blocks the features. With the bridge down, gestures and
    // snapping run but the trackpad needs a retry, so the action is retry. Disabled and configure
    // states ask for nothing by themselves and leave it at settings. With snapping off, the app
    // paused and a relaunch needed, the pause decides and the action is resume.
    const Row rows[] = {
        {"all running", [](Snapshot&) {}, S::running, S::running, S::running, Snapshot::Action::settings},
        {"paused", [](Snapshot& s) { s.enabled = false; }, S::paused, S::paused, S::paused, Snapshot::Action::resume},
        {"needs relaunch before permissions", [](Snapshot& s) { s.needsRelaunch = true; s.accessibility = false; },
         S::relaunch, S::relaunch, S::relaunch, Snapshot::Action::relaunch},
        {"input monitoring missing", [](Snapshot& s) { s.inputMonitoring = false; }, S::permission, S::permission,
         S::permission, Snapshot::Action::permissions},
        {"tap down", [](Snapshot& s) { s.gesturesRunning = false; }, S::retry, S::retry, S::retry, Snapshot::Action::retry},
        {"running without posting", [](Snapshot& s) { s.postEvent = false; }, S::relaunch, S::relaunch, S::relaunch,
         Snapshot::Action::relaunch},
        {"bridge down", [](Snapshot& s) { s.trackpadRunning = false; }, S::running, S::running, S::retry,
         Snapshot::Action::retry},
        {"snapping off while paused and needing a relaunch",
         [](Snapshot& s) { s.config.general.enableWindowSnapping = false; s.enabled = false; s.needsRelaunch = true; },
         S::paused, S::disabled, S::paused, Snapshot::Action::resume},
        {"trackpad gestures off", [](Snapshot& s) { s.config.general.enableTrackpadGestures = false; s.trackpadRunning = false; },
         S::running, S::running, S::disabled, Snapshot::Action::settings},
        // The window manager's edge switches desktops: the list does not call snapping running
        // where the card says edge snapping cannot work.
        {"the screen edge flips desktops", [](Snapshot& s) { s.edgeSnappingBlocked = true; }, S::running, S::configure, S::running,
         Snapshot::Action::settings},
        {"... while paused", [](Snapshot& s) { s.edgeSnappingBlocked = true; s.enabled = false; }, S::paused, S::paused, S::paused,
         Snapshot::Action::resume},
    };
    for (const auto& row : rows) {
        auto s = ready();
        row.change(s);
        EXPECT_EQ(s.state(Feature::gestures), row.gestures) << row.name;
        EXPECT_EQ(s.state(Feature::snapping), row.snapping) << row.name;
        EXPECT_EQ(s.state(Feature::trackpad), row.trackpad) << row.name;
        EXPECT_EQ(s.action(), row.action) << row.name;
    }
}

// The steps build on each other: each changes one more fact on the same snapshot, so the order of
// the lines is the order in which the conditions are met.
TEST(OnboardingReadiness, TheAIFeatureReadsItsSettingsAndNeverRuns) {
    // Not const, because the preflight answer is swapped further down.
    AIReadinessChecks checks{.hasRequestURL = [](const AIConfig&) { return true; },
                             .hasPreflightProblem = [](const AIConfig&) { return false; }};
    auto s = ready();
    s.needsRelaunch = true; // not looked at
    s.accessibility = false;
    // Disabled and configure are different states but share one text key, so the state has to be
    // compared as well as the key.
    EXPECT_EQ(s.state(Feature::ai, checks), S::disabled);
    EXPECT_EQ(s.stateKey(Feature::ai, checks), "onboarding.readiness.state.optional_unconfigured");
    s.config.ai.isEnabled = true;
    // An endpoint of nothing but white space counts as not filled in. The address check is fixed
    // to true here, so the configure state comes from the snapshot's own look at the settings.
    s.config.ai.endpoint = "  \n ";
    EXPECT_EQ(s.state(Feature::ai, checks), S::configure);
    EXPECT_EQ(s.stateKey(Feature::ai, checks), "onboarding.readiness.state.optional_unconfigured");
    s.config.ai.endpoint = "https://api.example.com/v1";
    s.config.ai.modelName = "model";
    s.config.ai.apiKey = "k";
    EXPECT_EQ(s.state(Feature::ai, checks), S::consent); // consent before the client's preflight
    s.config.ai.hasAcknowledgedDataTransfer = true;
    EXPECT_EQ(s.state(Feature::ai, checks), S::configured);
    EXPECT_EQ(s.stateKey(Feature::ai, checks), "onboarding.readiness.state.configured");
    // The settings are complete and consent is given, so the preflight alone takes the state from
    // configured back to configure.
    checks.hasPreflightProblem = [](const AIConfig&) { return true; };
    EXPECT_EQ(s.state(Feature::ai, checks), S::configure);
    // The preflight still reports a problem, yet the result is paused: the pause is asked before
    // the AI settings.
    s.enabled = false;
    EXPECT_EQ(s.state(Feature::ai, checks), S::paused);
    EXPECT_EQ(s.stateKey(Feature::ai, checks), "onboarding.readiness.state.paused");

    // The address check of this build: an http(s) address with a host.
    auto live = AIReadinessChecks::live();
    AIConfig ai;
    // The first element spells out std::pair so that the type of the list can be deduced; the bare
    // braces after it take that type.
    for (auto [endpoint, ok] : {std::pair{"https://h/v1", true}, {"http://h", true}, {"ftp://h", false}, {"https://", false},
                                {"h/v1", false}}) {
        ai.endpoint = endpoint;
        EXPECT_EQ(live.hasRequestURL(ai), ok) << endpoint;
    }
}

// The live checks ask the AI client's own preflight: settings every request would be refused for
// are not shown as ready.
TEST(OnboardingReadiness, TheLiveChecksAskTheClientsPreflight) {
    struct Row {
        const char* settings;
        const char* endpoint;
        const char* key;
        double temperature;
        S state;
    };
    // The pairs differ in one point each. A missing key is accepted for the loopback address but
    // not for a remote host, and plain http is accepted for loopback but not for a remote host
    // with a key. A temperature of 5 passes, while infinity does not.
    const Row rows[] = {
        {"a key for a remote service", "https://api.example.com/v1", "k", 0.7, S::configured},
        {"no key for a service on this machine", "http://127.0.0.1:11434/v1", "", 0.7, S::configured},
        {"no key for a remote service", "https://api.example.com/v1", "", 0.7, S::configure},
        {"a key sent to a remote service in clear text", "http://api.example.com/v1", "k", 0.7, S::configure},
        {"a temperature no request is refused for", "https://api.example.com/v1", "k", 5, S::configured},
        {"a temperature that is no number", "https://api.example.com/v1", "k", std::numeric_limits<double>::infinity(), S::configure},
    };
    for (const auto& row : rows) {
        auto s = ready();
        // The switch, the model name and the consent are set for every row, so the outcome depends
        // on the address, the key and the temperature alone.
        s.config.ai.isEnabled = true;
        s.config.ai.endpoint = row.endpoint;
        s.config.ai.modelName = "model";
        s.config.ai.apiKey = row.key;
        s.config.ai.temperature = row.temperature;
        s.config.ai.hasAcknowledgedDataTransfer = true;
        EXPECT_EQ(s.state(Feature::ai, AIReadinessChecks::live()), row.state) << row.settings;
    }
}

// Feature names are parsed with regard to case, and a text that matches none gives nullopt rather
// than a default feature.
TEST(OnboardingReadiness, Vocabulary) {
    EXPECT_EQ(labelKey(Feature::trackpad), "onboarding.readiness.feature.trackpad");
    EXPECT_EQ(onboardingFeatureFromString("snapping"), Feature::snapping);
    EXPECT_EQ(onboardingFeatureFromString("Snapping"), std::nullopt);
    EXPECT_EQ(titleKey(Snapshot::Action::settings), "onboarding.step6.btn_settings");
    EXPECT_EQ(ready().stateKey(Feature::gestures), "onboarding.readiness.state.running");
}

TEST_F(ListeningTest, TheSnapshotReadsTheEnvironmentAndTheRecoveryState) {
    auto& s = make();
    // The facts are changed after make(), and the snapshot shows them, with the tap running but
    // posting not granted. That is the combination for which recovery wants a relaunch, hence
    // needsRelaunch below.
    fake->trackpadRunning = true;
    fake->postEvent = false;
    s.isPostEventGranted = false;
    const auto snapshot = s.onboardingReadinessSnapshot(AppConfig{});
    EXPECT_TRUE(snapshot.enabled && snapshot.accessibility && snapshot.inputMonitoring && snapshot.gesturesRunning &&
                snapshot.trackpadRunning);
    EXPECT_FALSE(snapshot.postEvent);
    EXPECT_TRUE(snapshot.needsRelaunch);

    // With empty options the grants and the running flags read false, but posting reads true. A
    // false there would mean relaunch once a tap runs, as the posting row of the rules test shows.
    ListeningSupervisor passive(ListeningSupervisorOptions{});
    const auto empty = passive.onboardingReadinessSnapshot(AppConfig{});
    EXPECT_FALSE(empty.accessibility || empty.gesturesRunning || empty.trackpadRunning);
    EXPECT_TRUE(empty.postEvent);
}

// The gate opens with the first configuration that is enabled and stays open after that, so a
// later switch-off still reaches voice control.
TEST(LiveVoiceActivationGate, NothingReachesVoiceUntilItWasSwitchedOnOnce) {
    std::vector<std::string> calls;
    // The callbacks hold a reference to calls, so the vector is declared before the gate and
    // outlives it.
    LiveVoiceActivationGate gate({.updateConfig = [&](const VoiceControlSettings& s) { calls.push_back(s.isEnabled ? "on" : "off"); },
                                  .refreshPermissions = [&] { calls.push_back("refresh"); },
                                  .setListeningSuspended = [&](bool f) { calls.push_back(f ? "suspend" : "resume"); }});
    VoiceControlSettings off;
    gate.configure(off);
    gate.refreshPermissions();
    gate.suspend(true);
    EXPECT_TRUE(calls.empty());
    VoiceControlSettings on;
    on.isEnabled = true;
    gate.configure(on);
    gate.configure(off);
    gate.refreshPermissions();
    gate.suspend(false);
    // The early refresh and suspend were dropped, not queued: the record begins with "on" and has
    // no "suspend". The second configure(off) gets through because the gate is already open.
    EXPECT_EQ(calls, (std::vector<std::string>{"on", "off", "refresh", "resume"}));
}

} // namespace
} // namespace morvane::app::testing
