// The cheat sheet's choice, order, columns and labels of rules, and the card's geometry.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Overlays/CheatSheet.hpp"
#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"

#include <gtest/gtest.h>

#include <QPainter>

namespace morvane::app {
namespace {

namespace CS = GestureCheatSheet;

// Makes a mouse-stroke rule with a fresh random id, so two rules with the same name or pattern
// still count as different in the usage figures. The default action is a navigation one, which the
// column tests rely on to place a rule on the left.
GestureRule rule(const std::string& name, const std::string& pattern, ActionModel action = ActionModel::semantic(SemanticActionType::navigateBack),
                 bool enabled = true) {
    return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), std::move(action), enabled, true);
}

// Reduces rules to their names in the given order, so an expectation can check choice and order
// together although the ids are random.
std::vector<std::string> names(const std::vector<GestureRule>& rules) {
    std::vector<std::string> out;
    for (const auto& r : rules) out.push_back(r.localizedName());
    return out;
}

// Builds the usage table, keyed by rule id, from pointers that are read only during the call. A
// rule left out has no entry at all, which is a different input from an entry with a count of
// zero.
UsageSummaries usage(const std::vector<std::pair<const GestureRule*, std::int64_t>>& counts) {
    UsageSummaries s;
    for (const auto& [r, n] : counts) {
        GestureUsageSummary summary;
        summary.ruleID = r->id;
        summary.successCount = n;
        s[r->id] = summary;
    }
    return s;
}

// "u" and "U" are the same pattern, and the earlier rule keeps it. The disabled "Off" stands
// before "Down" with the same D, so disabled rules must be dropped before repeats are looked for;
// otherwise "Off" would claim the pattern and "Down" would vanish.
TEST(CheatSheetRules, DisplayableRulesDropDisabledAndRepeatedPatterns) {
    const auto first = rule("First", "u");
    const auto rules = CS::displayableRules({first, rule("Second", "U"), rule("Off", "D", ActionModel::semantic(SemanticActionType::search), false),
                                             rule("Down", "D")});
    EXPECT_EQ(names(rules), (std::vector<std::string>{"First", "Down"}));
}

TEST(CheatSheetRules, OrderByUseThenPatternLengthThenName) {
    // The variables and the rule names cross over: a holds the rule named "b" and b the one named
    // "a". The expected lists use the rule names.
    const auto a = rule("b", "LR"), b = rule("a", "LR"), c = rule("c", "↖U"), d = rule("z", "L");
    EXPECT_EQ(names(CS::sortRulesByUsage({a, b, c, d}, {})), (std::vector<std::string>{"z", "a", "b", "c"}))
        << "no figures: shorter pattern (in characters) first, then the name";
    // Use outranks the other criteria, so "c" with 4 and "b" with 2 lead. The two unused rules
    // follow by pattern length, L before LR.
    EXPECT_EQ(names(CS::sortRulesByUsage({a, b, c, d}, usage({{&c, 4}, {&a, 2}}))), (std::vector<std::string>{"c", "b", "z", "a"}));
}

// The arguments 3 and 5 are the least number of uses and the most rules returned. The rule used
// twice misses the threshold, so five remain. Patterns U and D occur twice among the rules, and
// the fifth rule still counts, so repeats are not filtered out here.
TEST(CheatSheetRules, TopRulesAreTheFiveMostUsedUsedAtLeastThreeTimes) {
    std::vector<GestureRule> rules;
    for (int i = 0; i < 6; ++i) rules.push_back(rule("r" + std::to_string(i), std::string(1, "UDLRUD"[i])));
    const auto s = usage({{&rules[0], 9}, {&rules[1], 7}, {&rules[2], 7}, {&rules[3], 5}, {&rules[4], 3}, {&rules[5], 2}});
    const auto top = CS::computeTopRuleIDs(rules, s, 3, 5);
    EXPECT_EQ(top, (std::set<UUID>{rules[0].id, rules[1].id, rules[2].id, rules[3].id, rules[4].id}));
    EXPECT_EQ(CS::computeTopRuleIDs(rules, s, 3, 2).size(), 2u);
    EXPECT_TRUE(CS::computeTopRuleIDs(rules, s, 3, 2).contains(rules[0].id));
    // Two rules share the count of 7 and compete for the second place when the limit is 2. The ids
    // are random, so the test works out at run time which one sorts first.
    const UUID smaller = rules[1].id.uuidString() < rules[2].id.uuidString() ? rules[1].id : rules[2].id;
    EXPECT_TRUE(CS::computeTopRuleIDs(rules, s, 3, 2).contains(smaller)) << "equal counts by the id's text";
    EXPECT_TRUE(CS::computeTopRuleIDs(rules, {}, 3, 5).empty());
}

TEST(CheatSheetRules, Columns) {
    // The pattern grows with i, from U to UUUUU, so sorting by length without usage figures keeps
    // the rules in the order n0 to n4.
    const auto nav = [](int i) { return rule("n" + std::to_string(i), std::string(i + 1, 'U')); };
    {
        // With nothing but navigation rules the list is shared between both columns. Five rules
        // split into 2 and 3, the odd one going right, and the right column's title changes to
        // match.
        const auto c = CS::categorizeRules({nav(0), nav(1), nav(2), nav(3), nav(4)}, {});
        EXPECT_EQ(names(c.left), (std::vector<std::string>{"n0", "n1"}));
        EXPECT_EQ(names(c.right), (std::vector<std::string>{"n2", "n3", "n4"}));
        EXPECT_EQ(c.rightTitle, "Navigation & Tabs");
    }
    {
        const auto w = rule("w", "DD", ActionModel::window(WindowActionType::maximize));
        const auto s = rule("s", "L", ActionModel::system(SystemActionType::volumeUp));
        const auto c = CS::categorizeRules({nav(0), w, s}, {});
        EXPECT_EQ(names(c.left), (std::vector<std::string>{"n0"}));
        // "s" has a one-step pattern and "w" a two-step one, so "s" comes first although it was
        // passed last. One system rule among them is enough to title the column "System".
        EXPECT_EQ(names(c.right), (std::vector<std::string>{"s", "w"}));
        EXPECT_EQ(c.rightTitle, "System");
    }
    {
        const auto c = CS::categorizeRules({nav(0), rule("w", "D", ActionModel::window(WindowActionType::maximize))}, {});
        EXPECT_EQ(c.rightTitle, "Window Management");
    }
    const auto empty = CS::makeSnapshot(std::nullopt, std::nullopt, {}, {}, std::nullopt);
    EXPECT_TRUE(empty.isEmpty());
    // Without any rules the second column still has a title, the one used for window rules.
    EXPECT_EQ(empty.col2Title, "Window Management");
}

TEST(CheatSheetRules, PatternStepsAndGlyphs) {
    EXPECT_EQ(CS::parsePatternSteps("CIRCLE"), (std::vector<std::string>{"CIRCLE"}));
    // Only the upper-case word counts as one circle step. In lower case it is read letter by
    // letter, upper-cased, and what is no direction is dropped: c, i, r, c, l, e leaves R and L.
    EXPECT_EQ(CS::parsePatternSteps("circle"), (std::vector<std::string>{"R", "L"}));
    EXPECT_EQ(CS::parsePatternSteps("u↗x"), (std::vector<std::string>{"U", "↗"}));
    EXPECT_TRUE(CS::parsePatternSteps("").empty());
    EXPECT_EQ(CS::directionGlyph("U"), "↑");
    EXPECT_EQ(CS::directionGlyph("CIRCLE"), "⭕");
    // A diagonal arrow is already a glyph and comes back unchanged.
    EXPECT_EQ(CS::directionGlyph("↙"), "↙");
}

TEST(CheatSheetRules, CloseRowsAndLabels) {
    const auto closeTab = rule("Close", "DR", ActionModel::semantic(SemanticActionType::closeTab));
    const auto info = CS::resolvedCloseInfo(closeTab, std::nullopt, std::nullopt);
    // The result is optional and is dereferenced below, so the test has to stop here if it is
    // empty.
    ASSERT_TRUE(info) << "a close-tab rule gets its scope even without an application";
    EXPECT_EQ(info->scope, CloseTargetScope::tabOrEditor);
    EXPECT_EQ(info->scopeBadgeText, "Tab Only");
    const auto either = rule("Either", "DL", ActionModel::semantic(SemanticActionType::closeTabOrWindow));
    // This action may close a tab or a window, and only the application can settle which. With
    // none given there is no scope to show, unlike the two actions whose target is fixed.
    EXPECT_FALSE(CS::resolvedCloseInfo(either, std::nullopt, std::nullopt));
    EXPECT_FALSE(CS::resolvedCloseInfo(either, std::string(" * "), std::nullopt)) << "the global marker is no application";
    const auto closeWindow = rule("Mine", "UD", ActionModel::window(WindowActionType::closeWindow));
    EXPECT_EQ(CS::resolvedDisplayName(closeWindow, std::nullopt, std::nullopt), "Mine") << "without an application, the rule's name";
    EXPECT_EQ(CS::resolvedCloseInfo(closeWindow, std::nullopt, std::nullopt)->scope, CloseTargetScope::windowOrWorkspace);

    ShortcutAction empty;
    // A shortcut without a key has nothing to display, so the badge falls back to a general word.
    EXPECT_EQ(CS::actionBadgeText(ActionModel::shortcut(empty), std::nullopt, std::nullopt), "Key");
    EXPECT_EQ(CS::actionBadgeText(ActionModel::system(SystemActionType::volumeUp), std::nullopt, std::nullopt), "System");
    EXPECT_EQ(CS::actionBadgeText(ActionModel::window(WindowActionType::maximize), std::nullopt, std::nullopt), "Window");
    EXPECT_EQ(CS::actionBadgeText(ActionModel::semantic(SemanticActionType::search), std::nullopt, std::nullopt), "Shortcut");
    EXPECT_EQ(CS::actionBadgeText(ActionModel::openURL("https://example.org"), std::nullopt, std::nullopt), "URL");
    // A rule without an action gets no badge at all, not an empty one.
    EXPECT_FALSE(CS::actionBadgeText(ActionModel::none(), std::nullopt, std::nullopt));
}

// A rule of the global profile (or of an application known only by name) has no identifier of its
// own: the application's name stands for it, so a browser's close rows still say what they close.
TEST(CheatSheetRules, AnApplicationWithoutAnIdentifierIsKnownByItsName) {
    const auto either = rule("Either", "DL", ActionModel::semantic(SemanticActionType::closeTabOrWindow));
    const auto closeWindow = ActionModel::window(WindowActionType::closeWindow);
    const std::optional<std::string> chrome("com.google.Chrome");
    // The result for a known identifier serves as the reference: looking the browser up by name
    // below must give exactly the same.
    const auto byIdentifier = CS::resolvedCloseInfo(either, chrome, std::nullopt);
    ASSERT_TRUE(byIdentifier);
    EXPECT_EQ(byIdentifier->scope, CloseTargetScope::tabOrEditor);
    const auto badgeByIdentifier = CS::actionBadgeText(closeWindow, chrome, std::nullopt);
    ASSERT_TRUE(badgeByIdentifier);
    EXPECT_NE(*badgeByIdentifier, "Window") << "a browser closes its window with its own shortcut";
    // Four ways of having no identifier: absent, empty, blank, and the global marker with blanks
    // around it. Each must lead to the name being used.
    for (const std::optional<std::string>& given : {std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>(" \t"), std::optional<std::string>(" * ")}) {
        SCOPED_TRACE(given.value_or("(none)"));
        EXPECT_EQ(CS::resolvedCloseInfo(either, given, std::string("Google Chrome")), byIdentifier);
        // The name is matched regardless of case and outer blanks.
        EXPECT_EQ(CS::actionBadgeText(closeWindow, given, std::string(" google chrome ")), badgeByIdentifier);
        EXPECT_FALSE(CS::resolvedCloseInfo(either, given, std::string("Some Unknown App"))) << "a name it does not know stands for nothing";
    }
    // An identifier of its own wins over the name.
    EXPECT_EQ(CS::resolvedCloseInfo(either, std::string("org.example.Plain"), std::string("Google Chrome"))->scope,
              CloseTargetScope::windowOrWorkspace);
}

// Gives the left rules navigation actions and the right ones window actions, so with at least one
// on the right the columns hold exactly these counts. The i-th pattern is one letter followed by i
// others, which keeps the patterns distinct and stops them being dropped as repeats. It also makes
// the longest pattern as many steps long as there are rules, so ten rules need room for ten pills.
GestureCheatSheetSnapshot snapshotWith(std::size_t left, std::size_t right) {
    std::vector<GestureRule> rules;
    for (std::size_t i = 0; i < left; ++i) rules.push_back(rule("n" + std::to_string(i), "U" + std::string(i, 'D')));
    for (std::size_t i = 0; i < right; ++i) rules.push_back(rule("w" + std::to_string(i), "L" + std::string(i, 'R'), ActionModel::window(WindowActionType::maximize)));
    return CS::makeSnapshot(std::string("Editor"), std::nullopt, rules, {}, std::nullopt);
}

TEST(CheatSheetCard, GeometryOfTheWorkedCards) {
    struct Case {
        QSizeF area;
        std::size_t left, right;
        QRectF card;
        std::size_t leftRows, rightRows;
        int overflow;
    };
    // Cards are centred: 720 wide on 1440 starts at 360, and 312 high on 900 starts at 294. Rows
    // add 30 apiece, so six rows make 312, while two rows count as four and make 252. Small
    // screens cap the card at the width less 40 and the height less 60, as in 760 by 340 on 800 by
    // 400. Rules that find no row are counted as overflow: 10 less 7 is 3.
    const std::vector<Case> cases = {
        {{1440, 900}, 6, 3, {360, 294, 720, 312}, 6, 3, 0},
        {{1440, 900}, 2, 1, {360, 324, 720, 252}, 2, 1, 0}, // at least four rows counted
        {{800, 400}, 10, 2, {20, 30, 760, 340}, 7, 2, 3}, // ten direction pills want more than 720: the screen's width less 40
        {{600, 180}, 3, 3, {20, 30, 560, 120}, 0, 0, 6}, // too low for any row
    };
    for (const auto& c : cases) {
        const auto layout = CS::cardLayout(c.area, snapshotWith(c.left, c.right));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->card, c.card) << c.area.width() << "×" << c.area.height();
        EXPECT_EQ(layout->leftRows.size(), c.leftRows);
        EXPECT_EQ(layout->rightRows.size(), c.rightRows);
        EXPECT_EQ(layout->overflow, c.overflow);
    }
    const auto layout = *CS::cardLayout({1440, 900}, snapshotWith(6, 3));
    std::vector<double> tops;
    // Measured from the card's top at 294, the first row starts at 102 and the others follow 30
    // apart.
    for (const auto& r : layout.leftRows) tops.push_back(r.top() - 294);
    EXPECT_EQ(tops, (std::vector<double>{102, 132, 162, 192, 222, 252}));
    EXPECT_EQ(layout.footer.top(), 294 + 278);
    // The card's 720 less 20 of padding on both sides and a gap of 24 leaves 656, or 328 per
    // column. The right column then starts at 360 + 20 + 328 + 24 = 732.
    EXPECT_EQ(layout.columnWidth, 328);
    EXPECT_EQ(layout.rightX, 380 + 328 + 24);
    // Without rules there is no card, so callers must check the result before using it.
    EXPECT_FALSE(CS::cardLayout({1440, 900}, snapshotWith(0, 0)));
}

TEST(CheatSheetCard, ALongNameWidensTheCardWhereTheScreenHasRoom) {
    const std::string longName = "Close Every Window Of The Current Application At Once";
    const auto snapshot = CS::makeSnapshot(std::string("Editor"), std::nullopt, {rule(longName, "RDL"), rule("Back", "L")}, {}, std::nullopt);
    const double needed = QFontMetricsF(SafeAttributedText::systemFont(12, FontWeight::medium)).horizontalAdvance(QString::fromStdString(longName));
    const auto wide = *CS::cardLayout({1920, 1080}, snapshot);
    EXPECT_GT(wide.card.width(), 720);
    // Beyond the name a row needs 4 + 24 + 6, three pills for RDL at 22 apiece less the last gap
    // of 3, and 8 more, 105 in total. The name's width comes from the font in use, so the column
    // is checked against a lower bound, not a fixed number.
    EXPECT_GE(wide.columnWidth, needed + 4 + 24 + 6 + 3 * 22 - 3 + 8) << "the name fits its column";
    EXPECT_EQ(wide.card.center(), QPointF(960, 540));
    // On a narrow screen the card stops 20 short of each edge; only there is the name cut.
    EXPECT_EQ(CS::cardLayout({900, 700}, snapshot)->card.width(), 860);
}

// The snapshot alone must not draw anything; the visible flag decides. The canvas gets the whole
// data again after the flag is set, because the change takes effect through setData.
TEST(CheatSheetCard, TheCanvasDrawsTheCardOnlyWhileItIsRevealed) {
    GestureCanvasView canvas;
    canvas.resize(1440, 900);
    GestureCanvasData data;
    data.cheatSheetSnapshot = std::make_shared<const GestureCheatSheetSnapshot>(snapshotWith(6, 3));
    canvas.setData(data);
    auto image = testing::renderWidget(&canvas, 1, Qt::white);
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {720, 450}), Qt::white)) << "hidden until revealed";
    data.cheatSheetVisible = true;
    canvas.setData(data);
    // This is the card's rectangle from the six-and-three case above. The region to repaint may be
    // larger, but if it were smaller, parts of the card would be missing on screen after the
    // reveal.
    EXPECT_TRUE(canvas.lastDirtyRegion().boundingRect().contains(QRect(360, 294, 720, 312)));
    image = testing::renderWidget(&canvas, 1, Qt::white);
    // The point lies 10 inside the left edge and 26 above the bottom edge at 606, within the card.
    // The next one, at x 200, is 160 to the left of the card and must stay white.
    EXPECT_LT(testing::pixelAt(image, {370, 580}).lightness(), 60) << "the dark card inside its corner";
    EXPECT_TRUE(testing::near(testing::pixelAt(image, {200, 450}), Qt::white)) << "nothing beside the card";
}

} // namespace
} // namespace morvane::app
