/*
 * Checks the rules behind the onboarding window without opening it: which step is shown, what is
 * stored between runs, when input counts as ready, and where the controls go. Most of them are
 * pure functions fed with tables of inputs and exact frames. The resume and completion tests work
 * on a real defaults store in a temporary folder, and the last test runs a settings write against
 * an in-memory configuration. Steps are indices from 0 to 5, so a change in their number or order
 * reaches nearly every test here.
 */
#include "MorvaneApp/AppState/OnboardingFlow.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane::app {
namespace {

using namespace OnboardingFlow;
using Key = ResumeDecision::Key;
using nlohmann::json;

TEST(OnboardingFlow, StepsClampIntoTheSixAndUnknownIDsAreTheFinish) {
    // Anything past the last step becomes 5 and anything negative becomes 0, so a stale or damaged
    // number still leads to a step that exists.
    for (auto [requested, shown] : {std::pair{9, 5}, {5, 5}, {3, 3}, {1, 1}, {0, 0}, {-3, 0}}) EXPECT_EQ(clampedStep(requested), shown) << requested;
    EXPECT_EQ(pillLabelKey(0), "onboarding.v2.nav.step1");
    EXPECT_EQ(pillLabelKey(4), "onboarding.v2.nav.step5");
    EXPECT_EQ(pillLabelKey(5), "onboarding.v2.nav.step6");
    EXPECT_EQ(pillLabelKey(17), "onboarding.v2.nav.step6");
}

TEST(OnboardingFlow, TheResumeRuleOverTheStoredStepAndTheGrants) {
    struct Row {
        const char* name;
        std::optional<json> stored;
        bool accessibility, ready;
        ResumeDecision expected;
    };
    // The first argument of resume is the step shown last, 4 here, and it wins whenever the stored
    // value is not a whole number from 1 to 5. Ignored values are kept in the store, not removed.
    // A stored 1 moves on as far as the grants allow: it stays at 1 without Accessibility, goes to
    // 2 with it, and to 3 once everything is ready.
    const Row rows[] = {
        {"nothing stored", std::nullopt, true, true, {4, Key::keep}},
        {"1 without Accessibility", json(1), false, false, {1, Key::keep}},
        {"1 with everything granted", json(1), true, true, {3, Key::remove}},
        {"1 with Accessibility only", json(1), true, false, {2, Key::storeInputMonitoring}},
        {"2 and ready", json(2), true, true, {3, Key::remove}},
        {"2 not ready", json(2), true, false, {2, Key::keep}},
        {"3", json(3), false, false, {3, Key::remove}},
        {"4", json(4), true, true, {4, Key::remove}},
        {"5", json(5), true, true, {5, Key::remove}},
        {"0 is ignored", json(0), true, true, {4, Key::keep}},
        {"6 is ignored", json(6), true, true, {4, Key::keep}},
        {"negative", json(-1), true, true, {4, Key::keep}},
        {"a text", json("3"), true, true, {4, Key::keep}},
        {"a Boolean", json(true), true, true, {4, Key::keep}},
        {"a fraction", json(2.5), true, true, {4, Key::keep}},
    };
    for (const auto& row : rows) EXPECT_EQ(resume(4, row.stored, row.accessibility, row.ready), row.expected) << row.name;
}

TEST(OnboardingFlow, ResumeAndCompletionWriteTheirKeys) {
    morvane::testing::TemporaryDirectory folder;
    platform::UserDefaults defaults("fenro", folder.path());
    ASSERT_TRUE(defaults.setInteger(resumeStepDefaultsKey, 1));
    // The stored 1 with Accessibility but no full readiness gives step 2 and writes 2 back, so the
    // next start continues from there.
    EXPECT_EQ(applyResume(defaults, 0, true, false), 2);
    EXPECT_EQ(defaults.integerValue(resumeStepDefaultsKey), 2);
    // Reads the 2 that the previous call wrote, so the order of these calls matters. Being ready
    // now, it moves to 3 and removes the key.
    EXPECT_EQ(applyResume(defaults, 0, true, true), 3);
    EXPECT_FALSE(defaults.contains(resumeStepDefaultsKey));
    EXPECT_EQ(applyResume(defaults, 4, true, true), 4) << "nothing stored keeps the step shown last";

    EXPECT_FALSE(isCompleted(defaults));
    ASSERT_TRUE(defaults.setInteger(resumeStepDefaultsKey, 2));
    // Completion also has to clear the resume step stored just above, or a finished onboarding
    // would leave a step to resume. The half second shows that the time is kept as a double.
    recordCompletion(defaults, 1'800'000'000.5);
    EXPECT_TRUE(isCompleted(defaults));
    EXPECT_EQ(defaults.boolValue(completionDefaultsKey), std::optional<bool>(true));
    EXPECT_EQ(defaults.doubleValue(completedAtDefaultsKey), std::optional<double>(1'800'000'000.5));
    EXPECT_FALSE(defaults.contains(resumeStepDefaultsKey));
    // A second object over the same folder has to read the values from disk, as it shares no
    // memory with the first.
    platform::UserDefaults reread("fenro", folder.path());
    EXPECT_TRUE(isCompleted(reread)) << "it is on disk";
}

TEST(OnboardingFlow, TheInputSideIsReadyWithAccessibilityPostingAndInputMonitoringOrARunningTap) {
    // Starts from a side where everything is granted; each case below copies it and changes
    // little, so a failure points at one condition.
    InputSide all;
    all.hasAppState = true;
    all.accessibilityGranted = all.postEventGranted = all.inputMonitoringGranted = true;
    EXPECT_TRUE(isInputSideReady(all));
    auto tapOnly = all;
    tapOnly.inputMonitoringGranted = false;
    EXPECT_FALSE(isInputSideReady(tapOnly));
    // A running tap proves that events arrive, so it makes up for the missing Input Monitoring
    // grant. It makes up for nothing else: posting and Accessibility are still required.
    tapOnly.appStateTapRunning = true;
    EXPECT_TRUE(isInputSideReady(tapOnly));
    auto engineTap = all;
    engineTap.inputMonitoringGranted = false;
    engineTap.engineTapRunning = true;
    EXPECT_TRUE(isInputSideReady(engineTap));
    auto noPosting = all;
    noPosting.postEventGranted = false;
    EXPECT_FALSE(isInputSideReady(noPosting));
    auto noAccessibility = all;
    noAccessibility.accessibilityGranted = false;
    EXPECT_FALSE(isInputSideReady(noAccessibility));
    // Goes through the two relaunch flags by pointer to member. Either one alone blocks readiness,
    // even with every grant in place.
    for (auto change : {&InputSide::presentedNeedsRelaunch, &InputSide::recoveryNeedsRelaunch}) {
        auto relaunch = all;
        relaunch.*change = true;
        EXPECT_FALSE(isInputSideReady(relaunch));
        relaunch.hasAppState = false;
        EXPECT_TRUE(isInputSideReady(relaunch)) << "without a state there is nobody to say a relaunch is needed";
    }
    auto stateless = all;
    stateless.hasAppState = false;
    stateless.inputMonitoringGranted = false;
    stateless.appStateTapRunning = true;
    EXPECT_FALSE(isInputSideReady(stateless)) << "only the engine's tap counts without a state";
}

TEST(OnboardingFlow, TheBottomBarOfEachStep) {
    // The first three flags are the back, skip and direct setup buttons. The first step has
    // nothing to go back to, the last has nothing to skip, and direct setup appears on steps 3 and
    // 4 only.
    EXPECT_EQ(bottomBar(0), (BottomBar{false, true, false, "onboarding.v2.s1.btn_start", false}));
    EXPECT_EQ(bottomBar(1), (BottomBar{true, true, false, "onboarding.next", true}));
    EXPECT_EQ(bottomBar(2), bottomBar(1));
    EXPECT_EQ(bottomBar(3), (BottomBar{true, true, true, "onboarding.next", true}));
    EXPECT_EQ(bottomBar(4), bottomBar(3));
    EXPECT_EQ(bottomBar(5), (BottomBar{true, false, false, "onboarding.v2.s6.btn_finish", false}));
    // The banner: from the device step on, while input does not reach the program or a relaunch is due.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(bannerShown(i, false, true)) << i;
    EXPECT_TRUE(bannerShown(3, false, false));
    EXPECT_TRUE(bannerShown(5, true, true));
    EXPECT_FALSE(bannerShown(4, true, false));
}

TEST(OnboardingFlow, PillsAndTheirStates) {
    // Six pills share what the five gaps of 6 leave: (764 - 30) / 6 = 122.33.
    const auto frames = pillFrames(764);
    EXPECT_EQ(frames[0], (platform::Rect{{0, 0}, {122.33333333333333, 32}}));
    EXPECT_DOUBLE_EQ(frames[5].origin.x, 5 * (122.33333333333333 + 6));
    // An equal share would be (300 - 30) / 6 = 45, which is raised to 72, so these frames may run
    // past the given width.
    EXPECT_DOUBLE_EQ(pillFrames(300)[1].size.width, 72) << "never narrower than 72";
    EXPECT_EQ(pillState(2, 2), PillState::current);
    EXPECT_EQ(pillState(1, 2), PillState::done);
    EXPECT_EQ(pillState(3, 2), PillState::upcoming);
}

TEST(OnboardingFlow, ThePillRowShowsEveryLabelWhereItFitsElseTheCurrentOneAndNumbers) {
    using Widths = std::array<double, stepCount>;
    struct Row {
        const char* name;
        double width;
        Widths labels;
        int current;
        bool othersNumbered;
        // The current pill's frame and the next one's x and width.
        platform::Rect currentFrame;
        double nextX, nextWidth;
    };
    // The second row has 611 - 30 = 581 for labels that need 569; the spare 12 gives each pill 2
    // more, so 119 becomes 121 and 90 becomes 92. In the third they need 634: the current pill
    // keeps 109 and the others get (581 - 109) / 5 = 94.4, rounded down to 94. In the last, five
    // pills of 28 with their gaps take 170 of 200, leaving 30 for the current one.
    const Row rows[] = {
        {"every label fits an equal pill", 764, {100, 100, 100, 100, 100, 100}, 0, false, {{0, 0}, {122.33333333333333, 32}}, 128.33333333333333,
         122.33333333333333},
        {"one label is wider than an equal pill; all fit as wide as they are, sharing the rest", 611, {90, 90, 119, 90, 90, 90}, 2, false,
         {{196, 0}, {121, 32}}, 323, 92},
        {"the labels do not fit: the current one whole, the others numbered", 611, {109, 105, 107, 104, 106, 103}, 0, true, {{0, 0}, {109, 32}}, 115, 94},
        {"too narrow even for that: the current label is cut, the numbers keep their least", 200, {109, 109, 109, 109, 109, 109}, 5, true,
         {{170, 0}, {30, 32}}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PillRow pills = pillRow(row.width, row.labels, 20, row.current);
        EXPECT_EQ(pills.othersNumbered, row.othersNumbered);
        EXPECT_EQ(pills.frames[std::size_t(row.current)], row.currentFrame);
        // The last pill has no neighbour to the right, so the zeros in its row are not compared.
        if (row.current + 1 < stepCount) {
            EXPECT_DOUBLE_EQ(pills.frames[std::size_t(row.current) + 1].origin.x, row.nextX);
            EXPECT_DOUBLE_EQ(pills.frames[std::size_t(row.current) + 1].size.width, row.nextWidth);
        }
        // In the row, apart, and never past its end.
        for (int i = 1; i < stepCount; ++i)
            EXPECT_DOUBLE_EQ(pills.frames[std::size_t(i)].origin.x, pills.frames[std::size_t(i) - 1].origin.x + pills.frames[std::size_t(i) - 1].size.width + 6) << i;
        // The tolerance absorbs rounding, since widths such as 122.33 add up to the full row only
        // approximately.
        EXPECT_LE(pills.frames[stepCount - 1].origin.x + pills.frames[stepCount - 1].size.width, row.width + 1e-9);
    }
}

TEST(OnboardingFlow, TheBottomBarLayoutCapsButtonsAndPlacesTheBannerOnlyWithRoom) {
    // Natural widths as fitted: every button asks for 100 more than its minimum.
    const FitWidth wide = [](BarButton, double minWidth, double) { return minWidth + 100; };
    // Back asks for more than its cap and gets 112 + 24 = 136, so skip starts at 28 + 136 + 8 =
    // 172. On the right the buttons are placed from the edge inwards: primary starts at 540, and
    // direct setup ends 10 before it, at 530.
    const auto device = layoutBottomBar(820, bottomBar(3), true, wide);
    // The caps (112, 116, 236, 156) sit 24 higher for this desktop's wider fonts.
    EXPECT_EQ(device.back, (platform::Rect{{28, 16}, {136, 30}}));
    EXPECT_EQ(device.skip, (platform::Rect{{172, 16}, {140, 30}}));
    EXPECT_EQ(device.primary, (platform::Rect{{820 - 28 - 252, 16}, {252, 30}})) << "under its cap: as fitted";
    EXPECT_EQ(device.directSetup, (platform::Rect{{530 - 180, 16}, {180, 30}}));
    // left 320, right 340: less than 128, no banner.
    EXPECT_FALSE(device.banner);

    const FitWidth snug = [](BarButton, double minWidth, double) { return minWidth; };
    const auto finish = layoutBottomBar(820, bottomBar(5), true, snug);
    EXPECT_FALSE(finish.skip);
    // left = 28 + 78 + 8 = 114; right = 820 - 28 - 152 - 10 = 630; the banner's 132 centred.
    ASSERT_TRUE(finish.banner);
    // The banner is centred in the free space: (630 - 114 - 132) / 2 = 192 from its left end.
    EXPECT_EQ(*finish.banner, (platform::Rect{{114 + 192, 18}, {132, 26}}));
    EXPECT_FALSE(layoutBottomBar(820, bottomBar(5), false, snug).banner);
}

TEST(OnboardingFlow, TheHeaderLayoutAndTheLanguagePopupWidth) {
    // The widest label plus 36, rounded up and held between 168 and 248: 150.2 + 36 = 186.2
    // becomes 187, and 230 + 36 = 266 is cut to 248. Without labels there is a fixed 184.
    EXPECT_DOUBLE_EQ(languagePopupWidth({100, 80}), 168) << "136 is raised to the minimum";
    EXPECT_DOUBLE_EQ(languagePopupWidth({230}), 248);
    EXPECT_DOUBLE_EQ(languagePopupWidth({150.2}), 187);
    EXPECT_DOUBLE_EQ(languagePopupWidth({}), 184);

    HeaderInput in;
    in.width = 820;
    in.height = 600;
    in.popupWidth = 186;
    in.titleNaturalWidth = 50;
    in.titleHeight = 19.2;
    in.badgeWidth = 150;
    in.counterNaturalWidth = 80;
    in.counterHeight = 15.4;
    // Every control shares the centre line y = 564, and fractional text heights are rounded up
    // first: 19.2 becomes 20, so the title starts at 554. From left to right the title ends at
    // 162, the badge follows after 8 and the counter 10 after the badge.
    const auto f = layoutHeader(in);
    EXPECT_EQ(f.popup, (platform::Rect{{820 - 28 - 186, 551}, {186, 26}}));
    EXPECT_EQ(f.icon, (platform::Rect{{84, 553}, {22, 22}}));
    EXPECT_EQ(f.title, (platform::Rect{{112, 554}, {50, 20}}));
    ASSERT_TRUE(f.badge);
    EXPECT_EQ(*f.badge, (platform::Rect{{170, 553}, {150, 22}}));
    EXPECT_EQ(f.counter, (platform::Rect{{330, 556}, {80, 16}}));
    EXPECT_DOUBLE_EQ(f.headerBadgeMaxX, 410);

    // Too narrow for title, badge and counter: the badge goes and the counter keeps 44.
    in.width = 420;
    const auto narrow = layoutHeader(in);
    EXPECT_FALSE(narrow.badge);
    // The counter moves up to where the badge would have started.
    EXPECT_EQ(narrow.counter.origin.x, 170);
    EXPECT_DOUBLE_EQ(narrow.counter.size.width, 44);
}

TEST(OnboardingFlow, ADirectSettingWriteComparesAndSavesOrOnlyReapplies) {
    AppConfig stored = AppConfig::makeFactoryDefault();
    int saves = 0, applies = 0;
    AppConfigurationEnvironment env;
    env.read = [&] { return stored; };
    ConfigurationUpdateResult answer = ConfigurationUpdateResult::saved;
    // Plays the store that saves only if nothing changed in between. The expected value must be
    // the configuration that was read before the change, and stored is replaced only on success,
    // so later reads see what a real store would return.
    env.compareAndSave = [&](const AppConfig& expected, const AppConfig& updated) {
        ++saves;
        EXPECT_EQ(expected, stored);
        if (answer == ConfigurationUpdateResult::saved) stored = updated;
        return answer;
    };
    const auto apply = [&] { ++applies; };
    const auto toJapanese = [](AppConfig& c) { c.general.appLanguage = AppLanguage::ja; };
    EXPECT_TRUE(writeDirectSetting(env, toJapanese, apply));
    EXPECT_EQ(stored.general.appLanguage, AppLanguage::ja);
    EXPECT_EQ((std::pair{saves, applies}), (std::pair{1, 1}));
    // The language is already Japanese, so the change leaves the configuration equal and saves
    // stays at 1, while applies rises to 2.
    EXPECT_TRUE(writeDirectSetting(env, toJapanese, apply)) << "unchanged: nothing written, still re-applied";
    EXPECT_EQ((std::pair{saves, applies}), (std::pair{1, 2}));
    // The save lambda reads answer by reference, so from here on it reports a conflict and leaves
    // stored untouched.
    answer = ConfigurationUpdateResult::conflict;
    EXPECT_FALSE(writeDirectSetting(env, [](AppConfig& c) { c.general.appLanguage = AppLanguage::en; }, apply));
    EXPECT_EQ((std::pair{saves, applies}), (std::pair{2, 2})) << "a conflict is neither retried nor applied";
}

} // namespace
} // namespace morvane::app
