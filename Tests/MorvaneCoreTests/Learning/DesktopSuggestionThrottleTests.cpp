// The desktop prompt's daily throttle on local days, and the optimizer's order and disabling.
#include "MorvaneCore/Learning/DesktopSuggestionThrottle.hpp"
#include "MorvaneCore/Learning/GestureUsageOptimizer.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::localTime;
using testing::TimeZoneScope;

// Walks one throttle through three local days. The steps share its state, so their order matters:
// each markShown call decides what the later checks must return.
TEST(DesktopSuggestionThrottleTest, AtMostOncePerLocalDayAndNeverDuringAGesture) {
    TimeZoneScope zone("America/New_York");
    DesktopSuggestionThrottle throttle;
    const double evening = localTime(2027, 3, 13, 23, 59);
    // Either flag alone is enough to refuse the prompt, even though nothing has been shown yet.
    EXPECT_FALSE(throttle.shouldShowPrompt(true, false, evening));
    EXPECT_FALSE(throttle.shouldShowPrompt(false, true, evening));
    EXPECT_TRUE(throttle.shouldShowPrompt(false, false, evening));
    // Asking doesn't use up the day; only markShown does, so a second identical query still
    // succeeds.
    EXPECT_TRUE(throttle.shouldShowPrompt(false, false, evening)) << "until it is shown";
    throttle.markShown(evening);
    EXPECT_FALSE(throttle.shouldShowPrompt(false, false, evening + 30));
    // The night the clocks go forward: the next local day begins 23 hours after the last.
    const double nextDay = localTime(2027, 3, 14, 0, 0, 1);
    // Only 61 seconds after the recorded showing (23:59:00 to 00:00:01), so a rolling 24-hour wait
    // would fail here; the calendar date decides.
    EXPECT_TRUE(throttle.shouldShowPrompt(false, false, nextDay));
    EXPECT_FALSE(throttle.shouldShowPrompt(true, false, nextDay));
    // A different day isn't enough: 12 March differs from the recorded 13 March but lies before
    // it, so the prompt stays off.
    EXPECT_FALSE(throttle.shouldShowPrompt(false, false, localTime(2027, 3, 12, 12))) << "a day before the recorded one";
    throttle.markShown(nextDay);
    EXPECT_FALSE(throttle.shouldShowPrompt(false, false, localTime(2027, 3, 14, 23)));
    EXPECT_TRUE(throttle.shouldShowPrompt(false, false, localTime(2027, 3, 15, 8)));
}

GestureRule rule(std::string name, std::string pattern, bool enabled = true) {
    // The pattern is read twice in this call, so unlike the name it must not be moved. Random ids
    // keep rules distinct, and tests must take them from the rule itself.
    return GestureRule::make(UUID::random(), std::move(name), pattern, GestureType::mouseStroke(pattern), ActionModel::none(), enabled);
}

TEST(GestureUsageOptimizerTest, UnusedShortStrokesComeFirstAndWholeDaysCount) {
    TimeZoneScope zone("Europe/Berlin");
    const double now = localTime(2027, 6, 30, 9);
    // The first and third rules get no usage entry at all, which covers rules missing from the
    // map.
    const std::vector<GestureRule> rules{rule("Long unused", "LRU"), rule("Rare", "UD"), rule("Short unused", "L"), rule("Also short", "R"),
                                         rule("Almost", "D")};
    std::unordered_map<UUID, GestureUsageSummary> usage;
    usage[rules[1].id] = {rules[1].id, 2, 0, 0, localTime(2027, 5, 31, 8)};   // 30 whole days and an hour
    usage[rules[4].id] = {rules[4].id, 3, 0, 0, localTime(2027, 5, 31, 10)};  // 29 whole days and 23 hours
    usage[rules[3].id] = {rules[3].id, 0, 0, 0, localTime(2027, 6, 1, 10)};
    const auto advice = GestureUsageOptimizer::analyze(rules, usage, 5, now);
    std::vector<std::string> names;
    for (const auto& a : advice) names.push_back(a.rule.name);
    // Comparing the whole list also proves that "Almost" is left out, being an hour short of 30
    // whole days.
    EXPECT_EQ(names, (std::vector<std::string>{"Short unused", "Also short", "Long unused", "Rare"}));
    EXPECT_EQ(advice[1].lastUsedAt, localTime(2027, 6, 1, 10)) << "a summary without uses still tells its last use";
    EXPECT_FALSE(advice[0].lastUsedAt);
    EXPECT_EQ(advice[3].reason, GestureOptimizationReason::longTimeInactive);
    EXPECT_EQ(advice[3].daysAgo, 30);

    auto list = rules;
    // Already disabled, so the call below is given two ids but counts one change.
    list[1].isEnabled = false;
    EXPECT_EQ(GestureUsageOptimizer::disableRules({list[0].id, list[1].id}, list), 1);
    EXPECT_FALSE(list[0].isEnabled);
    std::vector<GestureRule> none;
    // An id with no matching rule is ignored and adds nothing to the count.
    EXPECT_EQ(GestureUsageOptimizer::disableRules({list[2].id}, none), 0);
}

} // namespace
} // namespace morvane
