// The rules page's plain logic: the filter pipeline, the difference from the global profile, the
// page and card layouts, the starter packs and template import with its undo.
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/Rules/RuleCardContent.hpp"
#include "MorvaneApp/AppState/Rules/RuleCardLayout.hpp"
#include "MorvaneApp/AppState/Rules/RuleListFilter.hpp"
#include "MorvaneApp/AppState/Rules/RuleProfileExport.hpp"
#include "MorvaneApp/AppState/Rules/RulesPageLayout.hpp"
#include "MorvaneApp/AppState/Rules/StarterScenePack.hpp"
#include "MorvaneApp/AppState/Rules/TemplateImport.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane::app {
namespace {

// Builds a mouse-stroke rule, enabled unless the caller says otherwise. The pattern is copied and
// not moved, because the gesture type is made from it as well. The random id keeps two rules with
// the same name and stroke apart, and the last flag marks the name as one a person typed.
GestureRule rule(std::string name, std::string pattern, ActionModel action, bool enabled = true) {
    GestureRule r;
    r.id = UUID::random();
    r.name = std::move(name);
    r.pattern = pattern;
    r.gestureType = GestureType::mouseStroke(pattern);
    r.action = std::move(action);
    r.isEnabled = enabled;
    r.nameIsCustom = true;
    return r;
}

// Reduces rows to their rule names in list order, so that one comparison checks both which rules a
// filter keeps and how it sorts them.
std::vector<std::string> names(const std::vector<RuleRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.rule.name);
    return out;
}

// The language manager is shared by the process, and the texts compared here depend on it. SetUp
// pins English before each test, and TearDown returns to the system's language even after a failed
// assertion, so a test that switches languages does not affect the next.
class RulesPageLogicTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
};

// A profile of every kind of action, with an AI rule this build does not offer in the middle.
AppProfile fixtureProfile() {
    AppProfile p;
    p.id = UUID::random();
    p.appName = "Browser";
    p.bundleIdentifier = "org.example.browser";
    // The order matters: the tests expect filtered lists in this order. The unavailable rule
    // stands at index 2, with rules behind it, so that leaving it out shifts the rows against the
    // stored positions.
    p.rules = {
        rule("Maximize", "U", ActionModel::window(WindowActionType::maximize)),
        rule("Space left", "LR", ActionModel::system(SystemActionType::switchSpaceLeft)),
        rule("Unavailable AI", "RL", ActionModel::ai(AIActionType::translateSelection)),
        rule("Copy", "D", ActionModel::shortcut(ShortcutAction{})),
        rule("Close window", "RD", ActionModel::semantic(SemanticActionType::closeWindow)),
        rule("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack)),
        rule("Script", "UD", ActionModel::shellScript("true")),
        rule("Type", "DU", ActionModel::typeText("hi")),
        rule("Lock screen", "UL", ActionModel::system(SystemActionType::lockScreen)),
    };
    return p;
}

TEST_F(RulesPageLogicTest, UnavailableAIRulesAreNeverListedButKeepTheirPlace) {
    const auto rows = RuleListFilter::listableRules(fixtureProfile());
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[2].rule.name, "Copy");
    // Nine stored rules give eight rows. Copy is row 2 of the list but rule 3 of the profile, and
    // the row carries the stored index, which is what leads back to the right rule.
    EXPECT_EQ(rows[2].originalIndex, 3u);
}

TEST_F(RulesPageLogicTest, CategoryFilterTable) {
    const auto rows = RuleListFilter::listableRules(fixtureProfile());
    // Categories overlap: the space switch appears under both 1 and 3, and the two semantic
    // actions split between 1 and 2. The typing rule belongs to none of 1 to 4, so it shows up
    // just in the unfiltered list. A number outside the known ones, here 9, filters nothing, as 0
    // does.
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {0, {"Maximize", "Space left", "Copy", "Close window", "Back", "Script", "Type", "Lock screen"}},
        {1, {"Maximize", "Space left", "Close window"}},
        {2, {"Copy", "Back"}},
        {3, {"Space left", "Lock screen"}},
        {4, {"Script"}},
        {9, {"Maximize", "Space left", "Copy", "Close window", "Back", "Script", "Type", "Lock screen"}},
    };
    for (const auto& [category, expected] : cases) {
        RuleListFilters filters;
        filters.category = category;
        EXPECT_EQ(names(RuleListFilter::apply(rows, filters, {}, {})), expected) << "category " << category;
    }
}

TEST_F(RulesPageLogicTest, LearningFilterKeepsAndOrdersByUse) {
    AppProfile p;
    p.id = UUID::random();
    p.bundleIdentifier = "*";
    p.rules = {rule("Rule 10", "U", ActionModel::none()), rule("Rule 2", "D", ActionModel::none()), rule("Often", "L", ActionModel::none()),
               rule("Coached", "R", ActionModel::none()), rule("Familiar", "UD", ActionModel::none()), rule("Old", "DU", ActionModel::none())};
    RuleUsageMap usage;
    // Fills one usage entry with the number of uses, how many of them were coached, and the time
    // of the last. The times run against the counts, so a sort by recency would give the reverse
    // of the first list below.
    const auto use = [&](std::size_t i, std::int64_t count, std::int64_t assisted, double last) {
        usage[p.rules[i].id] = {p.rules[i].id, count, assisted, 0, last};
    };
    use(2, 20, 6, 100);  // 6/20 coached: still learning
    use(3, 6, 2, 300);   // only 4 without coaching: still learning
    use(4, 8, 2, 200);   // exactly a quarter: familiar
    const auto rows = RuleListFilter::listableRules(p);
    RuleListFilters filters;
    // Filter 1 keeps the rules with recorded uses and puts the most used first: 20, 8, 6. The
    // three rules without an entry drop out.
    filters.learning = 1;
    EXPECT_EQ(names(RuleListFilter::apply(rows, filters, usage, {})), (std::vector<std::string>{"Often", "Familiar", "Coached"}));
    // Filter 2 keeps what is still being learnt, least used first: three rules at 0, then 6 and
    // 20. Familiar is gone because 8 - 2 = 6 uses went without coaching and 2 of 8 is within the
    // quarter. Often has 14 such uses but fails on its coached share of 30%.
    filters.learning = 2;
    // Equal counts by name with digits compared by value.
    EXPECT_EQ(names(RuleListFilter::apply(rows, filters, usage, {})), (std::vector<std::string>{"Old", "Rule 2", "Rule 10", "Coached", "Often"}));
    // Filter 3 joins unused rules with those whose ids come in the last argument, and keeps the
    // stored order, so Rule 10 stands before Rule 2. Often is here for the second reason, despite
    // its 20 uses; Coached and Familiar meet neither condition.
    filters.learning = 3;
    EXPECT_EQ(names(RuleListFilter::apply(rows, filters, usage, {p.rules[2].id})),
              (std::vector<std::string>{"Rule 10", "Rule 2", "Often", "Old"}));
}

TEST_F(RulesPageLogicTest, ScenePackFilterKeepsPackStrokesInPackOrder) {
    auto p = fixtureProfile();
    // Appended as the last rule, yet listed second: the pack's stroke order L, R, RD, UD replaces
    // the profile's order.
    p.rules.push_back(rule("Next", "r", ActionModel::none()));  // stored lower case: normalized for the pack
    const auto rows = RuleListFilter::listableRules(p);
    RuleListFilters filters;
    filters.scenePackID = "browsing";
    EXPECT_EQ(names(RuleListFilter::apply(rows, filters, {}, {})), (std::vector<std::string>{"Back", "Next", "Close window", "Script"}));
    // A pack id that matches no pack filters nothing, so an outdated choice leaves the whole list
    // on the page instead of an empty one.
    filters.scenePackID = "no-such-pack";
    EXPECT_EQ(RuleListFilter::apply(rows, filters, {}, {}).size(), rows.size());
}

TEST_F(RulesPageLogicTest, SearchComesLastAndTrimsTheNeedle) {
    const auto rows = RuleListFilter::listableRules(fixtureProfile());
    // A query of blanks lists nothing, whereas an empty query, as in the category table, leaves
    // the list whole. Case is ignored, but the order of strokes counts: "ud" finds the rule drawn
    // UD and not the one drawn DU.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"  MAXIMIZE ", {"Maximize"}},
        {"   ", {}},
        {"ud", {"Script"}},  // by stroke text
    };
    for (const auto& [query, expected] : cases) {
        RuleListFilters filters;
        filters.searchQuery = query;
        EXPECT_EQ(names(RuleListFilter::apply(rows, filters, {}, {})), expected) << "query '" << query << "'";
    }
    // Category first, then search: a window rule is not found under the shortcut category.
    RuleListFilters both;
    both.category = 2;
    both.searchQuery = "maximize";
    EXPECT_TRUE(RuleListFilter::apply(rows, both, {}, {}).empty());
    // By the action's display name.
    GestureRule byAction = rule("Mine", "U", ActionModel::window(WindowActionType::maximize));
    const auto actionName = byAction.action.displayName();
    // The needle is the second half of the action's name, so the match has to work from the middle
    // of a text. Neither the rule's name nor its one-letter stroke could produce this hit.
    EXPECT_TRUE(RuleListFilter::matchesSearch(byAction, actionName.substr(actionName.size() / 2)));
}

TEST_F(RulesPageLogicTest, GlobalDiffKind) {
    AppProfile global;
    global.bundleIdentifier = "*";
    // This global rule is switched off and still counts as overridden below. The template analysis
    // further down treats a disabled global rule as absent, so the two must not share one lookup
    // without care.
    global.rules = {rule("Global up-right", "UR", ActionModel::none(), false)};
    GestureRule swipe = rule("Swipe", "", ActionModel::none());
    // A swipe is identified by its gesture type and has an empty stroke pattern. The global
    // profile therefore holds a rule with an empty pattern, which the app's rule named Empty must
    // not be taken to override.
    swipe.gestureType = GestureType::trackpadSwipe(3, StrokeDirection::up);
    global.rules.push_back(swipe);
    AppProfile app;
    app.bundleIdentifier = "org.example.app";

    GestureRule lower = rule("Mine", "ur", ActionModel::none());
    GestureRule empty = rule("Empty", "", ActionModel::none());
    GestureRule other = rule("Other", "DL", ActionModel::none());
    GestureRule mySwipe = swipe;
    // A new id shows that gestures are compared and not ids. The four-finger copy below tests the
    // opposite: it keeps the swipe's id and still counts as the app's own rule.
    mySwipe.id = UUID::random();
    GestureRule otherSwipe = swipe;
    otherSwipe.gestureType = GestureType::trackpadSwipe(4, StrokeDirection::up);

    // The same rule gives two answers. Looked at within the global profile it has nothing to
    // differ from; within the app's profile its "ur" meets the global "UR", since case is ignored,
    // and the global rule's name is reported.
    EXPECT_EQ(RuleCardContent::globalDiffKind(lower, global, &global), AppRuleGlobalDiffKind::none());
    EXPECT_EQ(RuleCardContent::globalDiffKind(lower, app, &global), AppRuleGlobalDiffKind::overridesGlobal("Global up-right"));
    EXPECT_EQ(RuleCardContent::globalDiffKind(empty, app, &global), AppRuleGlobalDiffKind::appExclusive());
    EXPECT_EQ(RuleCardContent::globalDiffKind(other, app, &global), AppRuleGlobalDiffKind::appExclusive());
    EXPECT_EQ(RuleCardContent::globalDiffKind(mySwipe, app, &global), AppRuleGlobalDiffKind::overridesGlobal("Swipe"));
    EXPECT_EQ(RuleCardContent::globalDiffKind(otherSwipe, app, &global), AppRuleGlobalDiffKind::appExclusive());
    // Without a global profile to compare with, a rule counts as the app's own, and the null
    // pointer is a permitted argument.
    EXPECT_EQ(RuleCardContent::globalDiffKind(other, app, nullptr), AppRuleGlobalDiffKind::appExclusive());
}

TEST_F(RulesPageLogicTest, UsageLineTable) {
    const GestureRule r = rule("R", "U", ActionModel::none());
    // Familiar needs five uses without coaching and at most a quarter coached. 4 with 0 is one use
    // short; 8 with 3 has its five, but 3/8 is 37.5%; 20 with 5 sits exactly on 25% and passes. A
    // single use has singular texts of its own.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> cases = {
        {5, 0, L10n::tr("gestures.usage.familiar_format", 5)},
        {4, 0, L10n::tr("gestures.usage.count_format", 4)},
        {8, 3, L10n::tr("gestures.usage.assisted_format", 8, 3)},
        {1, 0, L10n::tr("gestures.usage.count_format_one", 1)},
        {1, 1, L10n::tr("gestures.usage.assisted_format_one", 1, 1)},
        {20, 5, L10n::tr("gestures.usage.familiar_format", 20)},
        {0, 0, L10n::tr("gestures.usage.never")},
    };
    for (const auto& [count, assisted, expected] : cases) {
        RuleUsageMap usage{{r.id, {r.id, count, assisted, 0, 0}}};
        EXPECT_EQ(RuleCardContent::usageText(r, {}, usage), expected) << count << "/" << assisted;
    }
    // On its own, 20 uses with none coached would read as familiar. Advice about the rule takes
    // precedence, and the number shown is its 41 days without use, not the count.
    RuleUsageMap used{{r.id, {r.id, 20, 0, 0, 0}}};
    GestureOptimizationRecommendation advice{r, GestureOptimizationReason::longTimeInactive, 41, 20, 0.0};
    EXPECT_EQ(RuleCardContent::usageText(r, {advice}, used), L10n::tr("optimizer.row.inactive_format", 41));
}

TEST_F(RulesPageLogicTest, CoachTextAndActionSummary) {
    // CIRCLE is read as one gesture and not letter by letter. The second pattern mixes a letter
    // with an arrow sign and yields two directions joined by a dot, in drawing order.
    const GestureRule circle = rule("C", "CIRCLE", ActionModel::none());
    EXPECT_EQ(RuleCardContent::strokeCoachText(circle, TriggerButtonType::rightMouse),
              L10n::tr("gestures.card.stroke_coach_fmt", L10n::tr("teaching.trigger.right_mouse"), L10n::tr("teaching.direction.circle")));
    const GestureRule diagonal = rule("D", "L↘", ActionModel::none());
    EXPECT_EQ(RuleCardContent::strokeCoachText(diagonal, TriggerButtonType::middleMouse),
              L10n::tr("gestures.card.stroke_coach_fmt", L10n::tr("teaching.trigger.middle_mouse"),
                       L10n::tr("direction.left") + " · " + L10n::tr("direction.down_right")));
    const auto window = ActionModel::window(WindowActionType::maximize);
    const auto name = window.displayName();
    const auto summary = RuleCardContent::actionSummaryText(window);
    // A display name may begin with a prefix that ends in a colon and a space; the summary drops
    // it. Where there is no such prefix, the summary is the full name.
    if (const auto at = name.find(": "); at != std::string::npos) {
        EXPECT_EQ(summary, name.substr(at + 2));
    } else {
        EXPECT_EQ(summary, name);
    }
    // Both are semantic actions, so the kind alone does not settle the category: closing an
    // application's windows counts as window work, quitting it falls under shortcuts.
    EXPECT_EQ(RuleCardContent::categoryInfo(ActionModel::semantic(SemanticActionType::closeAllAppWindows)).titleKey, "gestures.cat.window");
    EXPECT_EQ(RuleCardContent::categoryInfo(ActionModel::semantic(SemanticActionType::quitApp)).titleKey, "gestures.cat.shortcut");
}

// ---- Layout -------------------------------------------------------------------------------------

RulesPageLayoutInput pageInput(double w, double h) {
    RulesPageLayoutInput in;
    in.width = w;
    in.height = h;
    // The measuring callbacks return fixed heights, and the fitted width is the smallest one
    // allowed. No font enters the result, so the tests can compare exact numbers.
    in.subtitleHeight = [](double) { return 16.0; };
    in.emptySubtitleHeight = [](double) { return 15.0; };
    in.fit = [](RulesPageButton, double minWidth, double) { return minWidth; };
    return in;
}

TEST_F(RulesPageLogicTest, PageBreakpointAndContentColumn) {
    // 579 high is compact, 580 is regular: the gaps between the profile row and the bars differ.
    for (const auto& [height, compact, gap] : std::vector<std::tuple<double, bool, double>>{{579, true, 10}, {580, false, 14}}) {
        auto in = pageInput(800, height);
        // On the page y grows upwards: the profile row lies above the packs, the packs above the
        // filter bar, and the list at the bottom. A gap is therefore the upper block's minY less
        // the lower block's maxY, and the list's minY is the bottom margin.
        in.packsCollapsed = true;
        const auto out = RulesPageLayout::compute(in);
        EXPECT_EQ(out.compact, compact) << height;
        EXPECT_EQ(out.profilePopUp.minY() - out.packsSection.maxY(), gap) << height;
        EXPECT_EQ(out.cardContainer.minY(), compact ? 16 : 24) << height;
        EXPECT_EQ(out.packsSection.minY() - out.filterBar.maxY(), compact ? 8 : 12) << height;
    }
    // The column is the page width less 48, held between 320 and 960, and centred. 1200 gives 960
    // with (1200 - 960) / 2 = 120 on the left; 368 gives exactly 320. At 300 the minimum wins, and
    // the column sticks out by 10 on both sides, hence the negative offset.
    const std::vector<std::tuple<double, double, double>> widths = {{1200, 960, 120}, {1008, 960, 24}, {368, 320, 24}, {300, 320, -10}};
    for (const auto& [w, c, l] : widths) {
        const auto out = RulesPageLayout::compute(pageInput(w, 700));
        EXPECT_EQ(out.contentWidth, c) << w;
        EXPECT_EQ(out.left, l) << w;
    }
}

TEST_F(RulesPageLogicTest, ProfileRowGivesWayInOrder) {
    // The worked case: two 216-point titles, an application profile, a 320-point column.
    EXPECT_EQ(RulesPageLayout::popUpWidths(320, 98, 300, 300), (RulesPageLayout::PopUpWidths{108, 100}));
    // With room to spare, short titles still get pop-ups of 124 and 132. In the 320-point column
    // above they give way to 108 and 100, which with the button group's 98 leaves 320 - 306 = 14
    // points for the gaps.
    EXPECT_EQ(RulesPageLayout::popUpWidths(900, 98, 60, 60), (RulesPageLayout::PopUpWidths{124, 132}));
    auto in = pageInput(368, 700);
    in.profileRemovable = false;
    auto out = RulesPageLayout::compute(in);
    // A profile that cannot be removed loses its remove button, which narrows the group by 32,
    // from 98 to 66. The info button closes up to the add button, 4 points away, so no hole is
    // left.
    EXPECT_EQ(out.profileGroupWidth, 66);
    EXPECT_EQ(out.removeProfileButton.size.width, 0);
    EXPECT_EQ(out.profileInfoButton.minX(), out.addProfileButton.maxX() + 4);
    in.profileRemovable = true;
    out = RulesPageLayout::compute(in);
    EXPECT_EQ(out.profileGroupWidth, 98);
    // No 96 points are left between the profile buttons and the filter: the field takes its own
    // row under the profile row, the column wide, and the bars below move down with it.
    EXPECT_TRUE(out.searchFieldOwnRow);
    // The field lies 8 points below the pop-up's lower edge and is 24 high, so its own minY is 8 +
    // 24 less. Its x of 24 is the left edge of the column, (368 - 320) / 2.
    EXPECT_EQ(out.searchField, (platform::Rect{{24, out.profilePopUp.minY() - 8 - 24}, {320, 24}}));
    EXPECT_FALSE(out.searchField.intersects(out.learningFilter));
    EXPECT_EQ(out.packsSection.maxY(), out.searchField.minY() - 14);
    // With room for it, it stays between them.
    const auto wide = RulesPageLayout::compute(pageInput(900, 700));
    EXPECT_FALSE(wide.searchFieldOwnRow);
    // In the same row the field fills what is left between its neighbours, with 10 points on
    // either side.
    EXPECT_EQ(wide.searchField.maxX(), wide.learningFilter.minX() - 10);
    EXPECT_EQ(wide.searchField.minX(), wide.profileInfoButton.maxX() + 10);
}

TEST_F(RulesPageLogicTest, BatchModeHidesThePacksAndGrowsTheList) {
    auto in = pageInput(900, 700);
    const auto normal = RulesPageLayout::compute(in);
    in.batchMode = true;
    const auto batch = RulesPageLayout::compute(in);
    EXPECT_FALSE(batch.packsSectionVisible);
    EXPECT_TRUE(batch.batchButtonVisible);
    // The list gains exactly what the packs gave up: the section's 148 points and the 12-point gap
    // below it.
    EXPECT_EQ(batch.cardContainer.size.height - normal.cardContainer.size.height, 148 + 12);
    // Three pack cards of at least 160; the last fills the row above 504.
    EXPECT_EQ(normal.packCards.size(), 3u);
    // Pack cards are placed relative to their section, not to the page, so the right edge is
    // compared with the column's width and no left margin is added.
    EXPECT_EQ(normal.packCards.back().maxX(), normal.contentWidth);
}

TEST_F(RulesPageLogicTest, StarterPackCardsWrapToMoreRowsInANarrowColumn) {
    // Column width → cards per row; every card inside the column, none over another, at least 160
    // wide, the section as tall as its rows and the list below it.
    const std::vector<std::tuple<double, std::size_t, double>> rows = {
        {960, 3, 148}, {504, 3, 148}, {503, 2, 274}, {372, 2, 274}, {332, 2, 274}, {331, 1, 400}, {320, 1, 400}};
    for (const auto& [column, perRow, sectionHeight] : rows) {
        // Adding the 24-point margins on both sides makes the content column come out at the width
        // named in the table; the assertion below confirms it before the rest is compared.
        auto in = pageInput(column + 48, 900);
        in.packCardCount = 3;
        const auto out = RulesPageLayout::compute(in);
        ASSERT_EQ(out.contentWidth, column);
        ASSERT_EQ(out.packCards.size(), 3u) << column;
        EXPECT_EQ(out.packsSection.size.height, sectionHeight) << column;
        std::size_t firstRow = 0;
        for (std::size_t i = 0; i < out.packCards.size(); ++i) {
            const auto& card = out.packCards[i];
            // Cards with the first card's minY form the first row, so this counts the cards per
            // row without asking the layout for the number.
            if (card.minY() == out.packCards[0].minY()) ++firstRow;
            EXPECT_GE(card.minX(), 0) << column << " card " << i;
            EXPECT_LE(card.maxX(), column) << column << " card " << i;
            EXPECT_GE(card.size.width, 160) << column << " card " << i;
            EXPECT_LE(card.maxY(), out.packsSection.size.height) << column << " card " << i;
            for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(card.intersects(out.packCards[j])) << column << " cards " << j << ", " << i;
        }
        EXPECT_EQ(firstRow, perRow) << column;
        EXPECT_EQ(out.packsSection.minY() - out.filterBar.maxY(), 12) << column;
    }
}

TEST_F(RulesPageLogicTest, EmptyStateButtonsTakeTwoRowsWhenNarrow) {
    // 408 less the two margins of 24 leaves a column of 360, too narrow for the three buttons side
    // by side.
    auto in = pageInput(408, 700);
    in.emptyStateVisible = in.emptyAddVisible = in.emptyMenuWizardVisible = in.emptyGlobalVisible = true;
    const auto out = RulesPageLayout::compute(in);
    ASSERT_EQ(out.cardContainer.size.width, 360);
    EXPECT_TRUE(out.emptyButtonsInTwoRows);
    // The add and wizard buttons stay together in one row, and the global button takes the other,
    // 38 points away.
    EXPECT_EQ(out.emptyAdd.minY(), out.emptyGlobal.minY() + 38);
    EXPECT_EQ(out.emptyMenuWizard.minY(), out.emptyAdd.minY());
}

// Describes a row with three badges of 80, 70 and 60 points and text that fits on one line.
// Callers vary the row's width and the name's natural width, the two values that decide which
// badges find room, and override the rest field by field.
RuleCardLayoutInput cardInput(double width, double nameWidth) {
    RuleCardLayoutInput in;
    in.width = width;
    in.height = 76;
    in.fixedPillSlotWidth = 84;
    in.pillWidth = 72;
    in.editFittedWidth = 48;
    in.nameNaturalWidth = nameWidth;
    in.categoryBadgeWidth = 80;
    in.scopeBadgeShown = true;
    in.scopeBadgeWidth = 70;
    in.diffBadgeShown = true;
    in.diffBadgeWidth = 60;
    in.nameWrappedHeight = [](double) { return 17.0; };
    in.actionWrappedHeight = [](double) { return 15.0; };
    return in;
}

TEST_F(RulesPageLogicTest, CardDropsTheCategoryBadgeFirstThenScopeThenDifference) {
    struct Case {
        double width;
        bool category, scope, diff;
    };
    // Text column starts at 16 + 84 + 16 = 116; the right controls take 46 + 10 + 44 + 10 + 48 + 8 + 28.
    // R' = W − 206; all three need R' − 222 − 116 − 12 ≥ 136.
    const std::vector<Case> cases = {
        {700, true, true, true}, {692, true, true, true}, {691, false, true, true}, {600, false, true, true},
        {540, false, false, true}, {494, false, false, true}, {493, false, false, false},
    };
    for (const auto& c : cases) {
        const auto out = layoutRuleCard(cardInput(c.width, 40));
        EXPECT_EQ(out.categoryBadgeVisible, c.category) << c.width;
        EXPECT_EQ(out.scopeBadgeVisible, c.scope) << c.width;
        EXPECT_EQ(out.diffBadgeVisible, c.diff) << c.width;
    }
    // A long name claims only the upper bound (200 with all three badges).
    EXPECT_TRUE(layoutRuleCard(cardInput(756, 500)).categoryBadgeVisible);
    EXPECT_FALSE(layoutRuleCard(cardInput(755, 500)).categoryBadgeVisible);
}

TEST_F(RulesPageLogicTest, CardTextColumnAndBatchShift) {
    auto in = cardInput(300, 40);
    auto out = layoutRuleCard(in);
    EXPECT_EQ(out.textStart, 116);
    // 300 - 206 - 116 is -22, and the width is held at 0 so that no frame turns negative.
    EXPECT_EQ(out.action.size.width, 0);  // no room left beside the buttons
    in.batchMode = true;
    out = layoutRuleCard(in);
    // Batch mode moves pill and text right by 28 points to make room for the checkbox: 16 becomes
    // 44, and 116 becomes 144. The checkbox is 22 high and centred in the row: (76 - 22) / 2 = 27.
    EXPECT_EQ(out.pill.minX(), 44);
    EXPECT_EQ(out.textStart, 144);
    EXPECT_EQ(out.checkbox, (platform::Rect{{16, 27}, {22, 22}}));
    in.height = 40;
    // A row is at least 64 high, whatever height it is given.
    EXPECT_EQ(layoutRuleCard(in).height, 64);
    // A three-line name is cut to two lines; a short card shrinks the action line first.
    in = cardInput(700, 40);
    in.height = 40;
    in.nameWrappedHeight = [](double) { return 51.0; };
    in.actionWrappedHeight = [](double) { return 30.0; };
    out = layoutRuleCard(in);
    // The name is cut from 51 to two lines of 17. The row, raised from 40 to its minimum of 64,
    // then has less than 30 left for the action, which shrinks to 22, while the name keeps its two
    // lines.
    EXPECT_EQ(out.name.size.height, 34);
    EXPECT_EQ(out.action.size.height, 22);
}

TEST_F(RulesPageLogicTest, CardTextNeverRunsUnderItsButtonsOrBadges) {
    // Row width → the text column's width; the name and action end 12 points before the first
    // button or badge, however narrow the column (the labels elide what does not fit).
    struct Case {
        double width;
        bool demo, batch;
        double textWidth;
    };
    // Without badges the width is the row's less 206 and 116: 372 gives 50. At 700 a name this
    // long costs the category badge, and 494 - 136 - 12 - 116 = 230. Hiding the demo button frees
    // its 28 points and a gap of 8, so 372 gives 86. In batch mode 372 fits the difference badge,
    // which is why it gets the same 132 as 300 does.
    const std::vector<Case> cases = {
        {300, true, false, 0},   {372, true, false, 50},   {420, true, false, 98},    {493, true, false, 171},
        {560, true, false, 166}, {700, true, false, 230},  {960, true, false, 404},   {300, false, false, 14},
        {372, false, false, 86}, {420, false, false, 134}, {300, true, true, 132},    {372, true, true, 132},
        {700, true, true, 298},
    };
    for (const auto& c : cases) {
        auto in = cardInput(c.width, 500);
        in.demoVisible = c.demo;
        in.batchMode = c.batch;
        in.nameWrappedHeight = [](double) { return 51.0; };
        in.actionWrappedHeight = [](double) { return 45.0; };
        const auto out = layoutRuleCard(in);
        const std::string at = std::to_string(int(c.width)) + (c.demo ? " demo" : "") + (c.batch ? " batch" : "");
        EXPECT_EQ(out.action.size.width, c.textWidth) << at;
        EXPECT_EQ(out.name.size.width, c.textWidth) << at;
        std::vector<platform::Rect> controls;
        // In batch mode the row's buttons are left out of the comparison, so the text may run on
        // into the space they take otherwise.
        if (!c.batch) {
            controls = {out.editButton, out.toggle, out.deleteButton};
            if (c.demo) controls.push_back(out.demoButton);
        }
        if (out.categoryBadgeVisible) controls.push_back(out.categoryBadge);
        if (out.scopeBadgeVisible) controls.push_back(out.scopeBadge);
        if (out.diffBadgeVisible) controls.push_back(out.diffBadge);
        // With neither buttons nor badges the limit is the right margin of 12. In batch mode at
        // 300 the text therefore ends at 288 - 12 = 276, which is 132 points from its start at
        // 144.
        double firstControl = c.width - 12;
        for (const auto& control : controls) firstControl = std::min(firstControl, control.minX());
        for (const auto* text : {&out.name, &out.action}) {
            EXPECT_GE(text->size.width, 0) << at;
            EXPECT_GE(text->minX(), out.pill.maxX()) << at;
            // A row with no room left keeps an empty text frame where the column would start.
            if (text->size.width > 0) {
                EXPECT_LE(text->maxX(), firstControl - 12) << at;
            }
            // The distance check above looks at the nearest control alone and is skipped for empty
            // text, so overlap is tested against each visible control as well.
            for (const auto& control : controls) EXPECT_FALSE(text->intersects(control)) << at;
        }
        EXPECT_FALSE(out.name.intersects(out.action)) << at;
    }
}

TEST_F(RulesPageLogicTest, StarterPackTitleTakesASecondLineAndTheCardsGrow) {
    // Wrapped title height → the title's frame, the card's height and where the description starts;
    // a third line is cut to two (the label elides it).
    struct Case {
        double wrapped, titleY, titleHeight, cardHeight, descriptionY;
    };
    // A wrapped height of 17 still counts as one line and leaves the title at its own 15. Two
    // lines take 32, which moves the title up by 3 and the description down by 12, from 35 to 47.
    // The card grows by the same 12, from 114 to 126, and 49 gives the same result as 32.
    const std::vector<Case> cases = {{17, 13, 15, 114, 35}, {32, 10, 32, 126, 47}, {49, 10, 32, 126, 47}};
    for (const auto& c : cases) {
        StarterPackCardLayoutInput in;
        in.width = 180;
        in.height = c.cardHeight;
        in.titleHeight = 15;
        in.titleWrappedHeight = [&](double) { return c.wrapped; };
        in.descriptionHeight = [](double) { return 30.0; };
        const auto out = layoutStarterPackCard(in);
        // A layout can report itself as not valid, so this is settled before its frames are read.
        ASSERT_TRUE(out.valid);
        EXPECT_EQ(out.neededHeight, c.cardHeight) << c.wrapped;
        EXPECT_EQ(out.title.minY(), c.titleY) << c.wrapped;
        EXPECT_EQ(out.title.size.height, c.titleHeight) << c.wrapped;
        EXPECT_EQ(out.description.minY(), c.descriptionY) << c.wrapped;
        EXPECT_EQ(out.description.size.height, 30) << c.wrapped;
        EXPECT_LE(out.title.maxX() + 4, out.badge.minX()) << c.wrapped;
        EXPECT_LE(out.title.maxY(), out.description.minY()) << c.wrapped;
        EXPECT_LE(out.description.maxY(), out.action.minY()) << c.wrapped;
    }
    // On the page, every card takes the tallest card's height, the section its rows, the list
    // starts below it, and the section's own title keeps its width.
    for (const auto& [column, perRow, cardHeight] : std::vector<std::tuple<double, std::size_t, double>>{{960, 3, 114}, {372, 2, 126}, {320, 1, 126}}) {
        auto in = pageInput(column + 48, 900);
        in.packsTitleNaturalWidth = 130;
        in.packCardHeight = [&](double) { return cardHeight; };
        const auto out = RulesPageLayout::compute(in);
        ASSERT_EQ(out.packCards.size(), 3u) << column;
        // Rounds up in whole numbers before converting: three cards at two per row give (3 + 1) /
        // 2 = 2 rows. The section is then 34 + 2 × (126 + 12) - 12 = 298 high; the last 12 comes
        // off because no gap follows the final row.
        const auto rows = static_cast<double>((3 + perRow - 1) / perRow);
        EXPECT_EQ(out.packsSection.size.height, 34 + rows * (cardHeight + 12) - 12) << column;
        for (const auto& card : out.packCards) {
            EXPECT_EQ(card.size.height, cardHeight) << column;
            EXPECT_LE(card.maxY(), out.packsSection.size.height) << column;
        }
        EXPECT_EQ(out.packsTitle.size.width, 130) << column;
        EXPECT_EQ(out.packsSection.minY() - out.filterBar.maxY(), 12) << column;
    }
}

// ---- Starter packs --------------------------------------------------------------------------------

TEST_F(RulesPageLogicTest, StarterPackActiveCounts) {
    const auto& packs = StarterScenePack::all();
    ASSERT_EQ(packs.size(), 3u);
    AppProfile p;
    p.id = UUID::random();
    p.bundleIdentifier = "*";
    // The first pack consists of the strokes L, R, RD and UD, and here the profile holds an
    // enabled rule for each of them, so the count is 4 of 4. The rules' actions play no part: they
    // are empty.
    p.rules = {rule("Back", "L", ActionModel::none()), rule("Next", "R", ActionModel::none()), rule("Close", "RD", ActionModel::none()),
               rule("Reload", "UD", ActionModel::none())};
    EXPECT_EQ(packs[0].activeCounts(p), (StarterScenePack::Counts{4, 4}));
    EXPECT_TRUE(packs[0].activeCounts(p).isAllEnabled());
    p.rules[3].isEnabled = false;
    // A rule that is switched off lowers the enabled count but not the total, which is the pack's
    // number of strokes.
    EXPECT_EQ(packs[0].activeCounts(p), (StarterScenePack::Counts{3, 4}));
    // An unavailable AI rule does not count, but may be practised.
    p.rules[3] = rule("AI", "UD", ActionModel::ai(AIActionType::translateSelection));
    EXPECT_EQ(packs[0].activeCounts(p).enabled, 3u);
    p.rules = {rule("AI", "UD", ActionModel::ai(AIActionType::translateSelection))};
    // Practising needs a stroke and not a working action, so the unavailable AI rule is offered
    // when it is the one rule that matches the pack.
    EXPECT_EQ(packs[0].practiceRule(p)->name, "AI");
    EXPECT_EQ(packs[2].activeCounts(p), (StarterScenePack::Counts{0, 3}));
}

TEST_F(RulesPageLogicTest, EnablingAPackFillsFromFactoryRulesAndReenables) {
    AppConfig config;
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    global.rules = {rule("Mine", "L", ActionModel::none(), false)};
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.example.app";
    app.appName = "App";
    app.isEnabled = false;
    config.profiles = {global, app};
    // Strokes listed here are default rules that are held back. Adding the pack must lift that for
    // the strokes it brings, also for the lower-case "r", and leave the unrelated "X" in place.
    config.general.suppressedDefaultPatterns = {"r", "UD", "X"};
    const std::vector<GestureRule> appDefaults = {rule("App next", "R", ActionModel::system(SystemActionType::lockScreen))};
    const std::vector<GestureRule> globalDefaults = {rule("Global next", "R", ActionModel::none()),
                                                     rule("Global reload", "UD", ActionModel::shortcut(ShortcutAction{}))};
    const auto& browsing = StarterScenePack::all()[0];

    auto edited = config;
    // The returned value is an optional error, so false means success. The edit goes into a copy,
    // which lets the later cases start again from the same configuration.
    ASSERT_FALSE(browsing.apply(app.id, appDefaults, globalDefaults, edited));
    // This refers into edited, so it is no longer to be relied on once edited is assigned again
    // below.
    const auto& target = edited.profiles[1];
    // Enabling a pack also switches on the profile that receives it; otherwise its new rules would
    // sit in a disabled profile.
    EXPECT_TRUE(target.isEnabled);
    std::vector<std::string> strokes;
    for (const auto& r : target.rules) strokes.push_back(r.name + ":" + r.pattern);
    // "L" and "RD" have no template: left out, so the badge stays partial.
    EXPECT_EQ(strokes, (std::vector<std::string>{"App next:R", "Global reload:UD"}));
    EXPECT_EQ(browsing.activeCounts(target), (StarterScenePack::Counts{2, 4}));
    EXPECT_EQ(edited.general.suppressedDefaultPatterns, (std::vector<std::string>{"X"}));

    // In the global profile the existing stroke is only re-enabled, its action kept.
    edited = config;
    ASSERT_FALSE(browsing.apply(global.id, {}, globalDefaults, edited));
    EXPECT_TRUE(edited.profiles[0].rules[0].isEnabled);
    EXPECT_EQ(edited.profiles[0].rules[0].action, ActionModel::none());
    // The rule that was there, plus the global templates for R and UD.
    EXPECT_EQ(edited.profiles[0].rules.size(), 3u);

    edited = config;
    // The profile may have been removed between choosing the pack and applying it; an id that
    // matches none is reported as an error.
    EXPECT_EQ(browsing.apply(UUID::random(), {}, globalDefaults, edited), ConfigurationEditError::targetRemoved);
}

// ---- Template import --------------------------------------------------------------------------

TEST_F(RulesPageLogicTest, TemplateAnalysisAgainstExistingAndGlobalRules) {
    const auto templates = std::vector<GestureRule>{
        rule("Same", "L", ActionModel::none()), rule("Other action", "R", ActionModel::none()),
        rule("Shadow", "U", ActionModel::none()), rule("Fresh", "D", ActionModel::none()), rule("Disabled global", "UD", ActionModel::none())};
    AppProfile global;
    global.bundleIdentifier = "*";
    global.rules = {rule("Global up", "U", ActionModel::none()), rule("Off", "UD", ActionModel::none(), false),
                    rule("Global l", "l", ActionModel::none())};
    AppProfile app;
    app.bundleIdentifier = "org.example.app";
    app.rules = {rule("Old same", "l", ActionModel::none()), rule("Old other", "R", ActionModel::system(SystemActionType::lockScreen))};
    // The profile's own rules are looked at before the global ones. L exists in both, in lower
    // case, and the answer comes from the app's rule.
    const auto rows = TemplateImport::analyze(templates, app, {global, app});
    using S = TemplateImportRow::Situation;
    ASSERT_EQ(rows.size(), 5u);
    // Same stroke and same action mean there is nothing to import, although the names differ. The
    // row starts unticked and cannot be changed.
    EXPECT_EQ(rows[0].situation, S::exists);
    EXPECT_FALSE(rows[0].startsTicked);
    EXPECT_FALSE(rows[0].canChange);
    // The stroke is the same but the action differs, so importing would replace the stored rule;
    // its name is kept for the row's title.
    EXPECT_EQ(rows[1].situation, S::replaces);
    EXPECT_EQ(rows[1].otherRuleName, "Old other");
    EXPECT_TRUE(rows[1].canChange);
    EXPECT_EQ(rows[2].situation, S::overridesGlobal);
    EXPECT_EQ(rows[2].otherRuleName, "Global up");
    EXPECT_EQ(rows[3].situation, S::fresh);
    EXPECT_TRUE(rows[3].startsTicked);
    EXPECT_EQ(rows[4].situation, S::fresh);  // the global rule is off
    EXPECT_NE(rows[1].title().find(L10n::tr("gestures.template.suffix.replace", "Old other")), std::string::npos);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test; what follows the arrow depends on the action's name.
    EXPECT_EQ(rows[3].title().rfind(GesturePattern::displayArrows("D") + " (D)  Fresh  →  ", 0), 0u);
}

// Tells whether a UTF-8 text contains a Chinese character of the main block. Kana start with byte
// E3 and do not count, so Japanese text is recognized by its kanji alone. The second byte matters
// just for E4: E4 B7 BF lies below the block, E4 B8 80 is its first character.
bool holdsHan(const std::string& text) {
    // The CJK Unified Ideographs block, U+4E00 to U+9FFF: E4 B8 80 to E9 BF BF in UTF-8.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xE4 && lead <= 0xE9 && (lead > 0xE4 || static_cast<unsigned char>(text[i + 1]) >= 0xB8)) return true;
    }
    return false;
}

// Every family's templates, their rows and the names of the rules they clash with read in the
// interface language; the rules themselves keep the stored names, and a stored rule that carries a
// template's name (a file written with no flag of its own, or one imported when the name was taken
// for typed) shows it translated as well.
TEST_F(RulesPageLogicTest, TemplatesReadInTheInterfaceLanguage) {
    const std::vector<std::string> families{"*", "com.apple.Safari", "com.google.Chrome", "org.mozilla.firefox", "company.thebrowser.Browser",
                                            "com.figma.Desktop", "notion.id", "md.obsidian", "com.tencent.xinWeChat", "com.kingsoft.wpsoffice.mac",
                                            "com.microsoft.VSCode", "com.todesktop.230313mzl4w4u92", "com.google.antigravity-ide",
                                            "com.google.antigravity", "com.jingmo.QSpacePro"};
    // Counts the templates checked, so that the loops cannot pass by running over next to nothing;
    // the last line wants 80 on average for each of the four languages.
    std::size_t seen = 0;
    for (const auto language : {AppLanguage::en, AppLanguage::zhHant, AppLanguage::ja, AppLanguage::zhHans}) {
        LocalizationManager::shared().setLanguage(language);
        for (const auto& family : families) {
            AppProfile profile;
            profile.bundleIdentifier = family;
            const auto templates = TemplateImport::templatesFor(profile);
            ASSERT_FALSE(templates.empty()) << family;
            // The profile holds each stroke under another action, named as a template was.
            AppProfile clashing = profile;
            // The rules are added in the templates' order, which is why clashing.rules[i],
            // clashes[i] and templates[i] belong together below.
            for (const auto& t : templates) {
                // As a file written without the flag holds it.
                auto json = GestureRule::make(UUID::random(), t.name, t.pattern, GestureType::mouseStroke(t.pattern),
                                              ActionModel::system(SystemActionType::lockScreen), true, true)
                                .encode();
                // The rule is encoded with the flag set and loses it here, so decoding has to
                // decide from the name alone whether it is a template's.
                json.erase("nameIsCustom");
                clashing.rules.push_back(GestureRule::decode(json));
            }
            // Two analyses of the same templates: the empty profile shows how a template's own
            // title reads, and the full one shows how the name of the rule it clashes with reads.
            const auto fresh = TemplateImport::analyze(templates, profile, {profile});
            const auto clashes = TemplateImport::analyze(templates, clashing, {clashing});
            for (std::size_t i = 0; i < templates.size(); ++i, ++seen) {
                const auto& t = templates[i];
                const auto shown = t.localizedName();
                SCOPED_TRACE(family + " " + t.name + " shown as " + shown);
                EXPECT_FALSE(t.nameIsCustom) << "a template's name is the catalog's, not one a person typed";
                EXPECT_TRUE(holdsHan(t.name)) << "the stored name stays the catalog's";
                EXPECT_EQ(clashing.rules[i].localizedName(), shown);
                // Imported before its name was known as a template's, and stored as typed.
                EXPECT_EQ(GestureRule::make(UUID::random(), t.name, t.pattern, t.gestureType, t.action, true, true).localizedName(), shown);
                // The name is searched together with the spaces and the arrow around it, so a
                // longer name that merely contains it does not pass.
                EXPECT_NE(fresh[i].title().find("  " + shown + "  →  "), std::string::npos) << fresh[i].title();
                EXPECT_EQ(clashes[i].otherRuleName, shown);
                if (language == AppLanguage::en) {
                    EXPECT_FALSE(holdsHan(shown));
                    EXPECT_FALSE(holdsHan(clashes[i].title())) << clashes[i].title();
                } else if (language != AppLanguage::zhHans) {
                    EXPECT_NE(shown, t.name);
                }
            }
        }
    }
    EXPECT_GE(seen, 4u * 80u);
}

TEST_F(RulesPageLogicTest, TemplateUndoNeedsTheProfileAsTheImportLeftIt) {
    AppConfig config;
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = "org.example.app";
    app.rules = {rule("Before", "L", ActionModel::none())};
    config.profiles = {app};
    // Taken before the import, this is the state that undo brings back. The record is made
    // afterwards from it and the configuration as the import left it, so the order of these steps
    // matters.
    const auto before = app.rules;
    config.profiles[0].rules.push_back(rule("Imported", "R", ActionModel::none()));
    const auto record = TemplateImport::recordAfterImport(app.id, before, config);
    ASSERT_TRUE(record);

    auto undone = config;
    ASSERT_FALSE(TemplateImport::undo(*record, undone));
    EXPECT_EQ(undone.profiles[0].rules, before);

    auto changed = config;
    // Even switching off the imported rule counts as a later change. Undo then refuses and leaves
    // both rules alone, since putting the old list back would throw that change away.
    changed.profiles[0].rules[1].isEnabled = false;
    EXPECT_EQ(TemplateImport::undo(*record, changed), ConfigurationEditError::conflict);
    EXPECT_EQ(changed.profiles[0].rules.size(), 2u);

    AppConfig empty;
    EXPECT_EQ(TemplateImport::undo(*record, empty), ConfigurationEditError::targetRemoved);
    // No record is made for a profile that the configuration does not contain, so there is nothing
    // to undo later.
    EXPECT_FALSE(TemplateImport::recordAfterImport(UUID::random(), before, config));
}

TEST_F(RulesPageLogicTest, ExportFileNames) {
    AppProfile global;
    global.bundleIdentifier = "*";
    AppProfile code;
    code.bundleIdentifier = "com.example.code";
    code.appName = "Visual Studio Code";
    AppProfile sneaky;
    sneaky.bundleIdentifier = "x";
    sneaky.appName = "../up";
    // The global profile has no application name here and gets a fixed file name, recognized by
    // its identifier "*".
    EXPECT_EQ(RuleProfileExport::suggestedFileName(global), "Fenro_Global_Gestures.fenropack");
    EXPECT_EQ(RuleProfileExport::suggestedFileName(code), "Visual_Studio_Code.fenropack");
    // Spaces and slashes become underscores. With the slash gone, "../up" is one file name and no
    // longer a path into the parent folder.
    EXPECT_EQ(RuleProfileExport::suggestedFileName(sneaky), ".._up.fenropack");
}

// The pack a profile is shared as names its author and what it holds; whoever opens it reads that
// line in the import question.
TEST_F(RulesPageLogicTest, ExportedPackCarriesItsDescriptionIntoTheImportQuestion) {
    AppProfile code;
    code.id = UUID::random();
    code.bundleIdentifier = "com.example.code";
    code.appName = "Visual Studio Code";
    code.rules = {rule("Undo", "LUL", ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, 6, "Z"})),
                  rule("Redo", "RUR", ActionModel::shortcut(ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 6, "Z"}))};
    // From here the pack takes the whole way from one user to another: encoded, decoded from its
    // bytes, previewed against a configuration, and turned into the question. A description lost
    // at one of these steps shows up at the end.
    const auto document = RuleProfileExport::encode(code, AppConfig::makeFactoryDefault());
    ASSERT_TRUE(document) << document.error();
    const auto decoded = FenroPackTransfer::decode(document->data);
    ASSERT_TRUE(decoded);
    const auto preview = FenroPackTransfer::previewMerge(*decoded, AppConfig::makeFactoryDefault(), false);
    ASSERT_TRUE(preview) << preview.error().description();
    // The number is the count of exported rules, here 2. It is passed as a 64-bit integer, and the
    // text is built in the language that SetUp has set.
    const auto description = L10n::tr("gestures.fenropack.export_desc_fmt", code.displayName(), std::int64_t{2});
    EXPECT_EQ(preview->packName, code.displayName());
    EXPECT_EQ(preview->packDescription, description);
    EXPECT_EQ(preview->author, "Fenro User");
    const auto alert = AppState::packImportAlert(*preview);
    EXPECT_TRUE(alert.informativeText.starts_with(ControlCharacters::isolated(description))) << alert.informativeText;
}

TEST_F(RulesPageLogicTest, OptimizerRecommendsUnusedAndLongInactiveEnabledRules) {
    const double now = 1'800'000'000;  // a fixed moment; days are counted on the local calendar
    const std::vector<GestureRule> rules = {rule("Used", "U", ActionModel::none()), rule("Never", "D", ActionModel::none()),
                                            rule("Old", "L", ActionModel::none()), rule("Recent", "R", ActionModel::none()),
                                            rule("Off", "UD", ActionModel::none(), false)};
    std::unordered_map<UUID, GestureUsageSummary> usage;
    usage[rules[0].id] = {rules[0].id, 4, 0, 0, now - 3600};
    // The two single uses lie on either side of the limit for long inactivity: 30 days earn advice
    // and 28 do not. The rule named Never has no entry at all, which is what makes it unused.
    usage[rules[2].id] = {rules[2].id, 1, 0, 0, now - 30 * 86400.0};
    usage[rules[3].id] = {rules[3].id, 1, 0, 0, now - 28 * 86400.0};
    const auto advice = GestureUsageOptimizer::analyze(rules, usage, 5, now);
    // Five rules give two pieces of advice. The rule that is switched off is left out although it
    // has no uses, because the analysis looks at enabled rules.
    ASSERT_EQ(advice.size(), 2u);
    EXPECT_EQ(advice[0].rule.name, "Never");
    EXPECT_EQ(advice[0].reason, GestureOptimizationReason::neverUsedInPeriod);
    EXPECT_EQ(advice[1].rule.name, "Old");
    EXPECT_EQ(advice[1].reason, GestureOptimizationReason::longTimeInactive);
    EXPECT_EQ(advice[1].daysAgo, 30);
    // Fewer than five uses in all: no advice.
    usage.erase(rules[0].id);
    EXPECT_TRUE(GestureUsageOptimizer::analyze(rules, usage, 5, now).empty());
}

} // namespace
} // namespace morvane::app
