#include "MorvaneApp/AppState/Settings/HomeLayout.hpp"
#include "MorvaneApp/AppState/Settings/HomeSandbox.hpp"
#include "MorvaneApp/AppState/Settings/HomeStatistics.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "EnglishInterface.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using EnglishHome = EnglishInterface;

GestureRule rule(std::string pattern, std::string name) {
    return GestureRule::make(UUID::random(), std::move(name), pattern, GestureType::mouseStroke(pattern), ActionModel::none(), true, true);
}
AppProfile profile(std::string bundle, std::vector<GestureRule> rules) {
    AppProfile p;
    p.id = UUID::random();
    p.bundleIdentifier = std::move(bundle);
    p.rules = std::move(rules);
    return p;
}
HomeStatistics::SummariesProvider provider(std::map<int, HomeStatistics::Summaries> byDays) {
    return [byDays](const std::vector<UUID>&, int days) {
        auto it = byDays.find(days);
        return it == byDays.end() ? HomeStatistics::Summaries{} : it->second;
    };
}
GestureUsageSummary used(const GestureRule& r, std::int64_t success, std::int64_t assisted = 0, double last = 0) {
    return {r.id, success, assisted, 0, last};
}

TEST_F(EnglishHome, TimeSavedRoundsFromTheUnroundedProduct) {
    const auto r = rule("L", "Back");
    const std::pair<std::int64_t, const char*> rows[] = {{0, "0s"}, {1, "2s"}, {33, "59s"}, {34, "1 min"}, {50, "2 min"}};
    for (const auto& [count, text] : rows) {
        HomeStatistics::Summaries s30;
        if (count) s30[r.id] = used(r, count);
        const auto stats = HomeStatistics::compute({profile("*", {r})}, provider({{30, s30}}));
        EXPECT_EQ(stats.savedValue, text) << count;
    }
}

TEST_F(EnglishHome, CountsOfOneReadInTheSingular) {
    const auto r = rule("L", "Back");
    const std::pair<std::int64_t, const char*> rows[] = {{1, "1 gesture"}, {2, "2 gestures"}};
    for (const auto& [count, weekly] : rows) {
        HomeStatistics::Summaries s{{r.id, used(r, count)}};
        const auto stats = HomeStatistics::compute({profile("*", {r})}, provider({{7, s}, {30, s}}));
        EXPECT_EQ(stats.weeklyValue, weekly);
        EXPECT_EQ(stats.savedSub, std::string(count == 1 ? "1 effortless muscle-memory gesture" : "2 effortless muscle-memory gestures"));
    }
}

TEST_F(EnglishHome, StatisticsWithoutUsageAndWithTies) {
    const auto empty = HomeStatistics::compute({}, provider({}));
    EXPECT_EQ(empty.weeklyValue, "0 gestures");
    EXPECT_EQ(empty.weeklySub, "Try a quick stroke in the pad below");
    EXPECT_EQ(empty.savedSub, "Saves ~1.8s of hunting menus per gesture");
    EXPECT_EQ(empty.masteryValue, "0 / 1");
    EXPECT_EQ(empty.masterySub.rfind("Stage: Stage", 0), std::string::npos) << empty.masterySub; // the stage named once
    EXPECT_EQ(empty.headerTitle, "Welcome to Fenro"); // nothing drawn yet: not "welcome back"

    const auto back = rule("L", "Back");
    const auto up = rule("U", "Maximize");
    const auto shared = back; // the same identifier in an application profile: the first keeps it
    auto renamed = shared;
    renamed.name = "Other";
    const std::vector<AppProfile> profiles{profile("*", {back, up}), profile("com.example.app", {renamed})};
    HomeStatistics::Summaries s7{{back.id, used(back, 4, 0, 100)}, {up.id, used(up, 4, 0, 200)}};
    HomeStatistics::Summaries s30{{back.id, used(back, 3, 5)}, {up.id, used(up, 2, 0)}};
    HomeStatistics::Summaries s365{{back.id, used(back, 90)}, {up.id, used(up, 12)}};
    const auto stats = HomeStatistics::compute(profiles, provider({{7, s7}, {30, s30}, {365, s365}}));
    EXPECT_EQ(stats.weeklyValue, "8 gestures");
    EXPECT_EQ(stats.weeklySub, "Top: ↑ Maximize"); // equal counts: the later use wins
    EXPECT_EQ(stats.savedSub, "2 effortless muscle-memory gestures"); // assisted beyond successes adds nothing
    EXPECT_EQ(stats.masteryValue, "1 / 2");               // 3 successes master a rule, 2 do not
    EXPECT_EQ(stats.lifetimeCount, 102);
    EXPECT_EQ(stats.headerTitle, "Welcome Back — Just Fenro");
    s7.erase(up.id);
    EXPECT_EQ(HomeStatistics::compute(profiles, provider({{7, s7}})).weeklySub, "Top: ← Back");
}

TEST(HomeMilestone, ShowsFromOneHundredWhileHealthyUntilDismissed) {
    EXPECT_FALSE(shouldShowMilestoneCard(99, true, false));
    EXPECT_TRUE(shouldShowMilestoneCard(100, true, false));
    EXPECT_FALSE(shouldShowMilestoneCard(100, false, false));
    EXPECT_FALSE(shouldShowMilestoneCard(5000, true, true));
}

TEST_F(EnglishHome, WhatsNewComparesVersionsNumerically) {
    testing::TemporaryDirectory folder;
    platform::UserDefaults defaults("fenro", folder.path());
    EXPECT_FALSE(WhatsNewTracker::pendingHighlights("1.9.5", defaults)); // first run records the version
    EXPECT_EQ(defaults.stringValue(WhatsNewTracker::lastSeenVersionKey), "1.9.5");
    EXPECT_FALSE(WhatsNewTracker::pendingHighlights("1.9.5", defaults));
    WhatsNewTracker::cacheReleaseNotes("1.10.0", std::string("  Faster search.\n"), defaults);
    auto highlights = WhatsNewTracker::pendingHighlights(" 1.10.0 ", defaults);
    ASSERT_TRUE(highlights);
    EXPECT_EQ(highlights->version, "1.10.0");
    EXPECT_EQ(highlights->notes, "Faster search.");
    ASSERT_EQ(highlights->actions.size(), 3u);
    EXPECT_EQ(highlights->actions[1].target, WhatsNewActionTarget::efficiencyReport);
    EXPECT_TRUE(WhatsNewTracker::pendingHighlights("1.10.0", defaults)); // asking marks nothing seen
    EXPECT_EQ(WhatsNewTracker::pendingHighlights("1.10.1", defaults)->notes, L10n::tr("home.whats_new.default_highlights"));
    WhatsNewTracker::markSeen("1.10.0", defaults);
    EXPECT_FALSE(WhatsNewTracker::pendingHighlights("1.10.0", defaults));
    EXPECT_FALSE(WhatsNewTracker::pendingHighlights("1.9.9", defaults)); // an older version shows nothing
    EXPECT_EQ(defaults.stringValue(WhatsNewTracker::lastSeenVersionKey), "1.10.0");
    EXPECT_FALSE(WhatsNewTracker::pendingHighlights("  ", defaults));
    EXPECT_EQ(WhatsNewTracker::currentAppVersion(" "), "1.1.52");
}

TEST(HomeSandbox, RecognisesStrokesAgainstTheGlobalRulesOnly) {
    AppConfig config;
    const auto left = rule("L", "Back");
    const auto appOnly = rule("U", "App Maximize");
    config.profiles = {profile("*", {left}), profile("com.example.app", {appOnly})};
    HomeSandbox sandbox;
    sandbox.applyConfiguration(config);
    const auto strokeLeft = HomeSandbox::demoPath("L", 590, 150);
    ASSERT_EQ(strokeLeft.size(), 11u);
    auto result = sandbox.match(strokeLeft, config);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pattern, "L");
    EXPECT_EQ(result->readout, HomeSandbox::Readout::matched);
    EXPECT_EQ(result->rule->id, left.id);
    result = sandbox.match(HomeSandbox::demoPath("U", 590, 150), config);
    EXPECT_EQ(result->pattern, "U");
    EXPECT_EQ(result->readout, HomeSandbox::Readout::unmatched); // bound only in an application profile
    EXPECT_FALSE(sandbox.match({{1, 1}}, config));               // a click changes nothing
    EXPECT_EQ(sandbox.match({}, config)->pattern, "--");
    const auto rd = HomeSandbox::demoPath("rd", 40, 30);
    ASSERT_EQ(rd.size(), 21u);
    EXPECT_EQ(rd.front(), (platform::Point{280 - 64, 74 - 34})); // narrow canvases centre at (280, 74)
    EXPECT_EQ(sandbox.match(rd, config)->pattern, "RD");

    config.general.minStrokeDistance = 5;
    sandbox.applyConfiguration(config);
    EXPECT_EQ(sandbox.minSegmentLength(), 10);
    config.general.minStrokeDistance = 40;
    sandbox.applyConfiguration(config);
    EXPECT_EQ(sandbox.minSegmentLength(), 40);
}

HomeLayout::Measures fixedMeasures() {
    HomeLayout::Measures m;
    m.wrappedHeight = [](HomeLayout::Text, int, double) { return 32.0; };
    m.lineHeight = [](HomeLayout::Text t, int) { return t == HomeLayout::Text::title ? 25.0 : 17.0; };
    m.naturalWidth = [](HomeLayout::Text, int) { return 180.0; };
    m.fit = [](HomeLayout::Button, int, double minWidth, double) { return minWidth + 10; };
    m.feedbackHeight = [](double) { return 0.0; };
    m.dockToggleHeight = [](double) { return 60.0; };
    m.chipWidth = [](int) { return 80.0; };
    m.statValueLineHeight = 28;
    return m;
}

TEST(HomeLayout, TheColumnIsCentredAndClamped) {
    const std::tuple<double, double, double> rows[] = {{1020 - 236, 736, 24}, {368, 320, 24}, {300, 320, -10}, {1008, 960, 24}, {1400, 960, 220}};
    for (const auto& [w, width, left] : rows) {
        const auto c = HomeLayout::column(w);
        EXPECT_EQ(c.width, width) << w;
        EXPECT_EQ(c.left, left) << w;
    }
    EXPECT_EQ(HomeLayout::strokePillMaximumWidth(100), 200);
    EXPECT_EQ(HomeLayout::strokePillMaximumWidth(150), 72);
    EXPECT_EQ(HomeLayout::strokePillMaximumWidth(736), 200);
    EXPECT_FALSE(HomeLayout::sandboxReadout(120, 100, 64, 17));
}

TEST(HomeLayout, CardsStackInTheColumnWithTheirWorkedFrames) {
    HomeLayout::Input in;
    in.pageWidth = 784;
    in.pageHeight = 680;
    const auto m = fixedMeasures();
    auto f = HomeLayout::layout(in, m);
    EXPECT_EQ(f.columnWidth, 736);
    EXPECT_EQ(f.columnLeft, 24);
    // Header: title 25 high, subtitle 32, the guide button centred on the block from 20 to 81.
    EXPECT_EQ(f.title, (platform::Rect{{24, 20}, {736 - 130 - 16, 25}}));
    EXPECT_EQ(f.replayGuide, (platform::Rect{{24 + 736 - 130, 36}, {130, 30}}));
    // The health card starts at 81 + 16; the title fits beside the badge; the card is 80 high.
    EXPECT_EQ(f.healthCard.origin.y, 97);
    EXPECT_EQ(f.healthTitle, (platform::Rect{{60, 19}, {180, 17}}));
    EXPECT_EQ(f.healthBadge, (platform::Rect{{248, 16}, {76, 22}}));
    EXPECT_EQ(f.healthDescription.origin.y, 42);
    EXPECT_EQ(f.healthCard.size.height, 90); // 42 + 32 + 16
    EXPECT_EQ(f.healthAction, (platform::Rect{{720 - 110, 30}, {110, 30}}));
    // Statistic cards share one height; the third takes the remainder.
    EXPECT_EQ(f.weekly.card.size.width, 237);
    EXPECT_EQ(f.mastery.card.size.width, 736 - 2 * (237 + 12));
    EXPECT_EQ(f.weekly.card.size.height, 122); // 42 + 28 + 4 + 32 + 16
    EXPECT_EQ(f.saved.card.size.height, f.mastery.card.size.height);
    // The document is never shorter than the visible area.
    EXPECT_GE(f.documentView.size.height, 680);
    EXPECT_EQ(f.documentView.size.height, std::max(680.0, f.comfortCard.maxY() + 24));

    // A title too wide for its row wraps and the badge takes its own row; the secondary button
    // forms a 62-point block with the action button.
    in.healthSecondaryVisible = true;
    auto wide = m;
    wide.naturalWidth = [](HomeLayout::Text, int) { return 900.0; };
    f = HomeLayout::layout(in, wide);
    EXPECT_EQ(f.healthTitle.origin.y, 16);
    EXPECT_EQ(f.healthBadge.origin.y, 16 + 32 + 5);
    EXPECT_EQ(f.healthCard.size.height, std::max(94.0, 16 + 32 + 5 + 22 + 4 + 32 + 16.0));
    EXPECT_EQ(f.healthSecondary.origin.y, f.healthAction.origin.y + 36);

    // Chips that do not fit are hidden, not wrapped; a narrower later chip still shows.
    in.pageWidth = 368;
    auto chips = m;
    chips.chipWidth = [](int i) { return i == 1 ? 250.0 : 60.0; };
    f = HomeLayout::layout(in, chips);
    EXPECT_EQ(f.hintChipVisible, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(f.hintChips[2].origin.x, 16 + 60 + 8);
}

TEST(HomeLayout, TheStatisticsButtonsTakeTheirOwnRowWhenTheTitleWouldBeCut) {
    // The title 180 wide, Share Report 106, the support button beside it 150.
    const auto m = fixedMeasures();
    struct Row {
        double pageWidth;
        double leadingButton;
        bool beside;
    };
    const Row rows[] = {{784, 150, true}, {784, 0, true}, {455, 150, false}, {455, 0, true}, {368, 150, false}};
    for (const Row& row : rows) {
        HomeLayout::Input in;
        in.pageWidth = row.pageWidth;
        in.statsLeadingButtonWidth = row.leadingButton;
        const auto f = HomeLayout::layout(in, m);
        const double C = f.columnWidth, L = f.columnLeft;
        const double buttonsLeft = f.shareReport.origin.x - (row.leadingButton > 0 ? row.leadingButton + 8 : 0);
        EXPECT_EQ(f.shareReport.maxX(), L + C) << row.pageWidth;
        EXPECT_GE(buttonsLeft, L) << row.pageWidth;
        if (row.beside) {
            EXPECT_LT(f.statsTitle.origin.y, f.shareReport.maxY()) << row.pageWidth;
            EXPECT_LE(f.statsTitle.maxX() + 12, buttonsLeft) << row.pageWidth;
        } else {
            // Under the title, clear of it; the title takes the column.
            EXPECT_GE(f.shareReport.origin.y, f.statsTitle.maxY()) << row.pageWidth;
            EXPECT_EQ(f.statsTitle.size.width, C - 2) << row.pageWidth;
        }
        EXPECT_EQ(f.weekly.card.origin.y, f.shareReport.origin.y + 34) << row.pageWidth;
    }
}

TEST(HomeLayout, OptionalCardsTakeNoSpaceWhenHidden) {
    HomeLayout::Input in;
    in.pageWidth = 1000;
    const auto m = fixedMeasures();
    const auto plain = HomeLayout::layout(in, m);
    in.whatsNewVisible = true;
    const auto withoutButtons = HomeLayout::layout(in, m);
    EXPECT_EQ(withoutButtons.whatsNewCard.size.height, 44 + 32 + 14);
    in.whatsNewTryButtons = 3;
    in.milestoneVisible = true;
    const auto f = HomeLayout::layout(in, m);
    EXPECT_EQ(f.whatsNewCard.origin.y, plain.shareReport.origin.y);
    EXPECT_EQ(f.shareReport.origin.y, f.whatsNewCard.maxY() + 14);
    EXPECT_EQ(f.whatsNewTryButtons.size(), 3u);
    EXPECT_EQ(f.whatsNewCard.size.height, f.whatsNewBody.maxY() + 10 + 26 + 14);
    EXPECT_EQ(f.milestoneCard.origin.y, f.comfortCard.maxY() + 16);
    EXPECT_EQ(f.milestoneButtons.size(), 4u);
    EXPECT_EQ(plain.milestoneCard, platform::Rect{});
}

} // namespace
} // namespace morvane::app
