#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherActionExecutor.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

namespace X = WindowSwitcherActionExecutor;
using R = ActionExecutionResult;

TEST(SwitcherActions, VerificationTurnsAnAcceptedChangeIntoCompletedOnlyWhenItIsSeen) {
    int checks = 0;
    std::vector<double> pauses;
    const auto sleep = [&](double s) { pauses.push_back(s); };
    const auto seenAt = [&](int n) { return [&checks, n] { return ++checks >= n; }; };
    EXPECT_EQ(X::pollVerification(R::submitted(), seenAt(3), sleep), R::completed());
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(pauses, (std::vector<double>{0.02, 0.02})) << "the first check at once";
    checks = 0, pauses.clear();
    EXPECT_EQ(X::pollVerification(R::completed(), seenAt(99), sleep), R::submitted());
    EXPECT_EQ(checks, 20);
    EXPECT_EQ(pauses.size(), 19u);
    checks = 0;
    EXPECT_EQ(X::pollVerification(R::indeterminate("?"), seenAt(99), sleep), R::indeterminate("?"));
    EXPECT_EQ(X::pollVerification(R::failed("no"), seenAt(1), sleep), R::failed("no"));
    EXPECT_EQ(checks, 20) << "a failure is not checked";
}

TEST(SwitcherActions, PrewarmsAreSpacedFourSecondsAnd64ProcessesAreRemembered) {
    CandidatePrewarmLimiter limiter;
    EXPECT_TRUE(limiter.shouldWarm(5, 100));
    EXPECT_FALSE(limiter.shouldWarm(5, 103));
    EXPECT_TRUE(limiter.shouldWarm(5, 104));
    EXPECT_TRUE(limiter.shouldWarm(6, 50)) << "a time later than now does not block";
    EXPECT_TRUE(limiter.shouldWarm(6, 40));
    CandidatePrewarmLimiter full;
    for (int pid = 1; pid <= 65; ++pid) EXPECT_TRUE(full.shouldWarm(pid, 200 + pid * 0.01));
    EXPECT_EQ(full.size(), 64u);
    EXPECT_TRUE(full.shouldWarm(1, 200.7)) << "the oldest was dropped";
}

TEST(SwitcherActions, RefusalsAnswerAtOnce) {
    auto env = WindowSwitcherActionEnvironment::live();
    env.isSelfCheckHost = [] { return false; };
    env.isAccessibilityTrusted = [] { return true; };
    env.application = [](platform::ProcessID pid) -> std::optional<platform::RunningApplication> {
        if (pid == 7) return platform::RunningApplication{.pid = 7};
        return std::nullopt;
    };
    X::setEnvironment(env);
    std::vector<R> results;
    const auto record = [&](R r) { results.push_back(std::move(r)); };
    X::performInline(WindowSwitcherInlineAction::closeWindow, {.windowID = 0, .pid = 7}, record);
    X::performInline(WindowSwitcherInlineAction::toggleMinimize, {.windowID = 3, .pid = 8}, record);
    X::activate({.windowID = 3, .pid = 8}, UUID::random(), record);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_TRUE(r.isFailed());
    EXPECT_FALSE(X::isActivationInFlight());
    X::setEnvironment(WindowSwitcherActionEnvironment::live());
    results.clear();
    X::performInline(WindowSwitcherInlineAction::quitApp, {.windowID = 3, .pid = 7}, record);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], R::failed(LocalizationManager::shared().tr("switcher.error.test_host"))) << "a self-check host changes nothing";
}

} // namespace
} // namespace morvane
