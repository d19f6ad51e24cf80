/*
 * Drives the activation watcher through injected hooks and a virtual clock, so its stages, retry
 * and timeouts run without real windows or waiting. make() builds hooks that read and write the
 * fixture's own fields. A test sets the next probe answer, calls start(), then advances the loop
 * or raises an event through notify, and reads what onFinish collected in outcomes. Watchers made
 * in the same test share those fields, so outcomes is cleared between scenarios while recoveries
 * and probes keep counting.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Switcher/TwoStageActivationWatcher.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Stage = ActivationResolutionStage;
using Probe = ActivationProbeState;

class SwitcherWatcherTest : public testing::VirtualTimeTest {
protected:
    // A watcher whose probe answers from `answers` (then pending), counting probes and recoveries.
    std::shared_ptr<TwoStageActivationWatcher> make(ActivationTimingPolicy timing, bool accepted, std::string name = "Editor") {
        TwoStageActivationWatcher::Hooks hooks;
        hooks.appDisplayName = std::move(name);
        hooks.timing = timing;
        hooks.initialRequestAccepted = accepted;
        // The watcher's callback is kept so a test can raise an event by calling notify(). The
        // returned function is the unsubscribe; it empties notify, which is how a test sees that
        // the observers are gone.
        hooks.subscribe = [this](std::function<void()> onEvent) {
            notify = std::move(onEvent);
            return std::function<void()>([this] { notify = nullptr; });
        };
        hooks.now = [this] { return clock().uptime(); };
        hooks.isCurrent = [this] { return current; };
        hooks.probe = [this](TwoStageActivationWatcher::ProbeCompletion done) {
            ++probes;
            // A held probe stays outstanding until the test calls held itself. Otherwise the
            // answer arrives synchronously, inside the watcher's own call.
            if (holdProbe) {
                held = std::move(done);
                return;
            }
            done(probeAnswer);
        };
        hooks.recover = [this](TwoStageActivationWatcher::RecoverCompletion done) {
            recoveries.push_back(clock().uptime() - start);
            done(recoveryAnswer);
        };
        hooks.onFinish = [this](const TwoStageActivationOutcome& o) { outcomes.push_back(o); };
        // Each make() moves the origin that recovery times are measured from, so times in
        // recoveries belong to the watcher made last before they were logged.
        start = clock().uptime();
        return TwoStageActivationWatcher::make(std::move(hooks));
    }

    std::function<void()> notify;
    bool current = true;
    bool holdProbe = false;
    TwoStageActivationWatcher::ProbeCompletion held;
    Probe probeAnswer = Probe::pending();
    ActionExecutionResult recoveryAnswer = ActionExecutionResult::submitted();
    int probes = 0;
    std::vector<double> recoveries;
    std::vector<TwoStageActivationOutcome> outcomes;
    double start = 0;
};

TEST_F(SwitcherWatcherTest, ConfirmsInTheStageItHappensIn) {
    probeAnswer = Probe::confirmed();
    auto w = make(ActivationTimingPolicy::standard(false, false), true);
    w->start();
    ASSERT_EQ(outcomes.size(), 1u) << "a synchronous confirmation ends the watch inside start";
    EXPECT_EQ(outcomes[0], (TwoStageActivationOutcome{ActionExecutionResult::completed(), Stage::primary, 0}));
    w->cancel();
    w->start();
    EXPECT_EQ(outcomes.size(), 1u) << "nothing after the outcome";
    EXPECT_EQ(w->observerCount(), 0u);

    outcomes.clear();
    probeAnswer = Probe::pending();
    auto g = make(ActivationTimingPolicy::standard(false, false), true);
    g->start();
    loop().runFor(1.0); // past the 0.9 s primary stage
    EXPECT_EQ(g->phase(), TwoStageActivationWatcher::Phase::grace);
    probeAnswer = Probe::confirmed();
    // The event makes the watcher probe again, and the confirmed answer comes back in the same
    // call. The outcome is therefore stamped at 1000 ms, in the grace stage.
    notify();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].stage, Stage::grace);
    EXPECT_NEAR(outcomes[0].elapsedMs, 1000, 1);
    ASSERT_EQ(recoveries.size(), 1u) << "an accepted request is retried once";
    EXPECT_NEAR(recoveries[0], 0.2, 1e-9);
}

TEST_F(SwitcherWatcherTest, TimesOutAfterGraceWithTheApplicationsName) {
    auto w = make(ActivationTimingPolicy::standard(true, false), true, "  Mail ");
    w->start();
    // 1.4 s of primary stage plus 3.0 s of grace, and 0.5 s to spare. The outcome must carry the
    // deadline, 4400 ms, not the 4900 ms the loop ran.
    loop().runFor(1.4 + 3.0 + 0.5);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].stage, Stage::timedOutAfterGrace);
    EXPECT_NEAR(outcomes[0].elapsedMs, 4400, 1);
    const auto message = outcomes[0].result.errorMessage().value_or("");
    EXPECT_NE(message.find("Mail"), std::string::npos) << message;
    EXPECT_EQ(message.find("  Mail"), std::string::npos);

    outcomes.clear();
    // With no grace the watch ends at 0.5 s, yet still reports timedOutAfterGrace. A name made
    // only of spaces counts as no name and gives the general message.
    auto blank = make(ActivationTimingPolicy::make(0.5, 0.2, 0, std::nullopt), true, "   ");
    blank->start();
    loop().runFor(0.6);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].stage, Stage::timedOutAfterGrace);
    EXPECT_EQ(outcomes[0].result, ActionExecutionResult::failed(LocalizationManager::shared().tr("switcher.error.activate_failed")));
}

TEST_F(SwitcherWatcherTest, ProbesNeverOverlapAndARefusedRequestIsRetriedAtOnce) {
    holdProbe = true;
    auto w = make(ActivationTimingPolicy::make(0.9, 0.2, 3.0, std::nullopt), false);
    w->start();
    EXPECT_EQ(probes, 1);
    notify(), notify(), notify();
    EXPECT_EQ(probes, 1) << "requests while one is out collapse";
    holdProbe = false;
    // held is emptied before the completion runs, because the answer starts a new probe within the
    // same call. That one pending answer leads to the recovery at time 0 and to the second probe.
    std::exchange(held, nullptr)(Probe::pending());
    EXPECT_EQ(recoveries, (std::vector<double>{0})) << "refused: the recovery runs after the first pending answer";
    EXPECT_EQ(probes, 2) << "the recovery's submitted asks again; that probe also stands for the collapsed requests";
    loop().runFor(0.5);
    EXPECT_EQ(recoveries.size(), 1u) << "no timer for a refused request, and at most one recovery";
    EXPECT_TRUE(outcomes.empty());

    recoveryAnswer = ActionExecutionResult::failed("gone");
    // The 0.5 s retry delay lies beyond the 0.3 s primary stage. The count stays at the one
    // recovery of the first watcher.
    auto noTimer = make(ActivationTimingPolicy::make(0.3, 0.5, 3.0, std::nullopt), true);
    noTimer->start();
    loop().runFor(0.4);
    EXPECT_EQ(recoveries.size(), 1u) << "a retry delay not below the primary stage schedules nothing";
}

TEST_F(SwitcherWatcherTest, FailuresAndCancellation) {
    recoveryAnswer = ActionExecutionResult::failed("window gone");
    auto w = make(ActivationTimingPolicy::standard(false, true), true);
    w->start();
    // The retry falls inside this quarter second, and its failed answer ends the watch without
    // waiting for any timeout.
    loop().runFor(0.25);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, ActionExecutionResult::failed("window gone"));
    EXPECT_EQ(outcomes[0].stage, Stage::failedEarly);

    outcomes.clear();
    auto c = make(ActivationTimingPolicy::standard(false, true), true);
    c->start();
    // Nothing tells the watcher about this change; it learns of it the next time it asks.
    current = false;
    loop().runFor(0.1); // the fallback probe finds it no longer wanted
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].stage, Stage::cancelled);
    EXPECT_FALSE(notify) << "observers removed";

    outcomes.clear();
    current = true;
    auto k = make(ActivationTimingPolicy::standard(false, true), true);
    k->start();
    // The second cancel must add no second outcome.
    k->cancel();
    k->cancel();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, ActionExecutionResult::cancelled());
}

} // namespace
} // namespace morvane
