// One suggestion row: its texts for bound and unbound candidates, warnings, the AI rationale, and
// the header and button layout at narrow widths.
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Settings/AI/CandidateRowView.hpp"
#include "MorvaneApp/UI/Settings/AI/SuggestionCardComponents.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Builds the unbound, unambiguous candidate that the tests then alter. Its values reappear in the
// expected texts: the name and the click count of 5 give "Editor · Previously clicked 5 times",
// and DR is the stroke shown when there is no existing pattern. The title is passed on untouched,
// so a test can give it stray blanks.
ShortcutGestureCandidate candidateOf(std::string title) {
    ShortcutGestureCandidate c;
    c.candidateID = "c1";
    c.appBundleId = "org.example.editor";
    c.appName = "Editor";
    c.commandTitle = std::move(title);
    c.shortcut.modifiers = {KeyModifier::command, KeyModifier::shift};
    c.shortcut.keyDisplay = "p";
    c.evidence = ShortcutCandidateEvidence::clickDiscovery(5, 0);
    c.recommendedPattern = "DR";
    return c;
}

class CandidateRowTest : public ::testing::Test {
protected:
    // The expected texts are English, and the language belongs to a shared manager, so it is set
    // before each test and handed back to the system's choice afterwards.
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
};

TEST_F(CandidateRowTest, ABoundRowShowsWhereItsGestureIsAndNothingToDismiss) {
    auto c = candidateOf("Command Palette");
    c.existingGesture = ClickActionMatch{"", "Command Palette", true};
    // The same flag produces a warning on the unbound row of the next test. Setting it here shows
    // that a bound row keeps the warning back.
    c.isAmbiguous = true;
    CandidateRowView row(2, c, true, {}, {});
    EXPECT_TRUE(row.isBound());
    EXPECT_EQ(row.objectName(), "ai.suggestions.row.2");
    EXPECT_EQ(row.texts().boundPill, "Gesture set · Global");
    EXPECT_EQ(row.texts().strokePattern, "DR"); // the existing pattern is empty
    EXPECT_EQ(row.texts().metadata, "Editor · Previously clicked 5 times");
    EXPECT_TRUE(row.texts().warning.empty());
    // The row is never shown, so isVisible would be false for its children in any case; isHidden
    // tells whether the row itself hid them.
    EXPECT_TRUE(row.shortcutStrip()->isHidden());
    EXPECT_TRUE(row.ignoreButton()->isHidden());
    EXPECT_EQ(row.primaryActionButton()->text(), "Watch Demo");
    EXPECT_EQ(row.primaryActionButton()->objectName(), "ai.suggestions.row.2.demo");
}

TEST_F(CandidateRowTest, AnUnboundRowJoinsItsWarningsAndDropsARationaleThatRepeatsTheTitle) {
    auto c = candidateOf("Command Palette");
    c.isAmbiguous = true;
    // The global rule uses DR, the same stroke the candidate recommends, which is what brings the
    // second warning.
    c.globalConflictRule = GestureRule::make(UUID::random(), "Back", "DR", GestureType::mouseStroke("DR"),
                                             ActionModel::semantic(SemanticActionType::navigateBack), true);
    c.isFromAI = true;
    // This differs from the title only in case and outer blanks. The comparison ignores both, so
    // the rationale adds nothing to the metadata line.
    c.rationale = "  command palette ";
    c.evidence = ShortcutCandidateEvidence::keyboardObserved(9, 3, 0);
    int accepted = 0, dismissed = 0;
    CandidateRowView row(0, c, false, [&] { ++accepted; }, [&] { ++dismissed; });
    EXPECT_EQ(row.texts().warning, "Shared by multiple menu items — check the name before saving · Note: Global gesture is \"Back\" — inside "
                                   "this app, the new action runs first");
    EXPECT_EQ(row.texts().metadata, "Editor · Pressed 9 times in 7d · AI Pick");
    EXPECT_FALSE(row.ignoreButton()->isEnabled()); // an AI request is running
    // Both buttons are clicked, but the third constructor argument, false, has disabled the ignore
    // button. Its callback must not run, while accepting stays possible.
    row.primaryActionButton()->click();
    row.ignoreButton()->click();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(dismissed, 0);

    c.rationale = "Opens every command";
    // The texts can be built from a candidate without a row, and a rationale that says something
    // new is appended last.
    EXPECT_EQ(SuggestionRowText::of(c).metadata, "Editor · Pressed 9 times in 7d · AI Pick · Opens every command");
}

TEST_F(CandidateRowTest, ANarrowRowIsLaidOutAt260WithTheStrokeOnASecondLine) {
    CandidateRowView row(0, candidateOf("A rather long command title that wraps"), true, {}, {});
    const double narrow = row.layoutRow(100, false);
    // A width of 100 gives the same height as 260, so 260 is the least width the layout works
    // with.
    EXPECT_DOUBLE_EQ(narrow, row.layoutRow(260, false));
    row.resize(260, int(narrow));
    row.layoutRow(260, true);
    // Title room at 260 is under 120: the stroke pill sits below the title.
    EXPECT_GT(row.strokePill()->y(), row.titleLabel()->y() + row.titleLabel()->height() - 1);
    // The right padding is 12, so the pill ends at 248. The buttons stand 8 apart, and a button
    // height of 26 plus 12 of bottom padding must reach exactly the height that layoutRow
    // returned.
    EXPECT_EQ(row.strokePill()->x() + row.strokePill()->width(), 260 - 12);
    EXPECT_EQ(row.ignoreButton()->x(), row.primaryActionButton()->x() + row.primaryActionButton()->width() + 8);
    EXPECT_EQ(row.primaryActionButton()->y() + 26 + 12, int(narrow));

    // Wide: one header line.
    const double wide = row.layoutRow(700, true);
    EXPECT_LT(wide, narrow + 1);
    // Compares the vertical middles, the pill's taken as 14 below its top. The tolerance of under
    // 2 leaves room for rounding and font metrics.
    EXPECT_LT(std::abs(row.strokePill()->y() + 14 - (row.titleLabel()->y() + row.titleLabel()->height() / 2.0)), 2);
}

TEST_F(CandidateRowTest, ABareCloseInATabbedBrowserNamesItsTabAndCarriesThePurpleTabBadge) {
    // The blanks and lower case check that a bare "close" is recognised after trimming and
    // regardless of case. Together with the browser and its shortcut it yields the tab scope, and
    // the row's title is replaced by a more exact one.
    auto c = candidateOf("  close ");
    c.appBundleId = "org.mozilla.firefox";
    c.appName = "Firefox";
    c.shortcut = ShortcutAction{{KeyModifier::command}, 13, "W"};
    c.menuPath = {"File"};
    CandidateRowView row(1, c, true, {}, {});
    EXPECT_EQ(row.texts().scope, std::optional(CloseTargetScope::tabOrEditor));
    EXPECT_EQ(row.texts().title, "Close Current Web Tab");
    EXPECT_EQ(row.titleLabel()->text(), "Close Current Web Tab");
    EXPECT_FALSE(row.scopePill()->isHidden());
    EXPECT_EQ(row.scopePill()->scope(), std::optional(CloseTargetScope::tabOrEditor));
    EXPECT_EQ(row.scopePill()->objectName(), "ai.suggestions.row.1.scopeBadge");
    EXPECT_NE(row.texts().breadcrumb.find("Current tab only"), std::string::npos);
    EXPECT_EQ(row.breadcrumbLabel()->color(), ModernTheme::highContrastTextColor(ModernTheme::accentPurple(), ModernTheme::isDark(&row)));

    // Wide: the badge and the breadcrumb share a line; narrow (under 100 points left for the
    // breadcrumb) the badge takes its own line and the breadcrumb spans the content width below.
    row.resize(700, int(row.layoutRow(700, true)));
    // The breadcrumb begins after the left padding of 12, the badge and a gap of 8.
    EXPECT_EQ(row.breadcrumbLabel()->x(), 12 + row.scopePill()->width() + 8);
    EXPECT_LT(std::abs(row.breadcrumbLabel()->y() + row.breadcrumbLabel()->height() / 2.0 - (row.scopePill()->y() + 10)), 2);
    row.resize(260, int(row.layoutRow(260, true)));
    // The content is 236 wide, which is 260 less 12 on both sides. The badge's width depends on
    // the font, so the check is conditional: a badge of 140 leaves 88 and pushes the breadcrumb
    // down, while one of 120 leaves 108 and they still share a line.
    if (236 - row.scopePill()->width() - 8 < 100) {
        EXPECT_EQ(row.breadcrumbLabel()->x(), 12);
        EXPECT_EQ(row.breadcrumbLabel()->width(), 236);
        // The badge's middle lies 10 below its top, so it is 20 high and the breadcrumb follows
        // after a gap of 4.
        EXPECT_EQ(row.breadcrumbLabel()->y(), row.scopePill()->y() + 24);
    }

    // Without a scope and without a menu path there is no context line: the metadata follows the header.
    auto plain = candidateOf("Command Palette");
    CandidateRowView bare(0, plain, true, {}, {});
    EXPECT_TRUE(bare.scopePill()->isHidden());
    EXPECT_TRUE(bare.breadcrumbLabel()->isHidden());
}

} // namespace
} // namespace morvane::app::testing
