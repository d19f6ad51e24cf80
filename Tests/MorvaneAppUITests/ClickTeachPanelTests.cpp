// The click-teach panel: where the banner and the card sit, how the card's header stacks, and the
// card as a window: it borrows the focus and gives it back, Escape and Cancel dismiss it with
// notice, a saved rule dismisses it, the save button keeps its right edge, and a wrapping action
// line grows the card with its top edge fixed.
#include "KitTestSupport.hpp"

#include "MorvaneApp/UI/Common/AccessibleNames.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace CT = ClickTeachLayout;

// Checks the click-teach panel first as layout arithmetic and then as a live window whose focus
// calls are replaced by counters. The layout tests compare whole rectangles for the banner, the
// card and its header. The window tests present a captured click, then send keys, strokes or a
// recorded shortcut, and read the result from child widgets found by name. The counters
// focusTaken, dismissals and restored show how often the keyboard was borrowed, given back and
// reported, so the order of presenting and dismissing matters in each test.
TEST(ClickTeachLayoutTest, BannerAndCardPlacement) {
    const QRectF main(0, 25, 1440, 875);
    // The banner is 420 wide, so it starts at 720 - 210 = 510, and its top is 25 + 12 = 37.
    EXPECT_EQ(CT::waitingOrigin(main), QPointF(510, 37)) << "centred, its top 12 below the work area's top";
    EXPECT_EQ(CT::waitingOrigin(QRectF(1440, 0, 1920, 1080)), QPointF(1440 + 960 - 210, 12)) << "on the pointer's display";
    struct Row {
        const char* name;
        QPointF click;
        QSizeF size;
        QRectF visible;
        QPointF origin;
    };
    // In the last row the card fits neither way, and the two axes differ: x becomes -52, so the
    // card hangs out to the left, while y would be -112 and is raised to 12 to keep the top in
    // view.
    const Row rows[] = {
        {"18 right and 12 below the click", {300, 200}, {440, 400}, main, {318, 212}},
        {"pulled in from the right and the bottom", {1400, 850}, {440, 400}, main, {1440 - 440 - 12, 900 - 400 - 12}},
        {"kept off the top", {300, -50}, {440, 400}, main, {318, 37}},
        {"larger than the work area: the right and top margins win", {100, 100}, {440, 400}, QRectF(0, 0, 400, 300), {400 - 440 - 12, 12}},
    };
    for (const auto& row : rows) EXPECT_EQ(CT::bindOrigin(row.click, row.size, row.visible), row.origin) << row.name;
    // Without a work area the origin is left as it is. With one, a card of 520 at y 500 would end
    // at 1020, so it moves up to 368.
    EXPECT_EQ(CT::resizedOrigin({318, 212}, 520, std::nullopt), QPointF(318, 212));
    EXPECT_EQ(CT::resizedOrigin({318, 500}, 520, main), QPointF(318, 900 - 520 - 12)) << "a grown card stays inside";
}

TEST(ClickTeachLayoutTest, HeaderStacksUpwardFromTheControls) {
    CT::HeaderInput oneLine;
    oneLine.actionHeight = 15, oneLine.appHeight = 15, oneLine.titleHeight = 20, oneLine.titleLineHeight = 20, oneLine.titleSampleHeight = 20;
    auto f = CT::header(oneLine);
    ASSERT_TRUE(f.action && f.app);
    EXPECT_FALSE(f.badge);
    // Here y grows upward: the action line ends at 441, the application line follows 4 above it at
    // 445, and the title row starts 6 above that, at 466.
    EXPECT_EQ(*f.action, QRectF(18, 426, 404, 15));
    EXPECT_EQ(*f.app, QRectF(18, 445, 404, 15));
    // The icon centred on the title would start below the row: both move up by a point.
    EXPECT_EQ(f.title, QRectF(46, 467, 376, 20));
    EXPECT_EQ(f.icon, QRectF(18, 466, 22, 22));
    // The icon ends at 488, and 16 of space above it gives 504.
    EXPECT_EQ(f.height, 504);

    auto twoLines = oneLine;
    twoLines.titleHeight = 40;
    f = CT::header(twoLines);
    EXPECT_EQ(f.title, QRectF(46, 466, 376, 40));
    // The first line is the upper one, from 486 to 506, with its middle at 496, so an icon of 22
    // starts at 485. It ends at 507, and 16 more give the height of 523.
    EXPECT_EQ(f.icon.y(), 485) << "by the first line, not the middle of the block";
    EXPECT_EQ(f.height, 523);

    auto scoped = oneLine;
    scoped.badgeWidth = 90, scoped.detailHeight = 15, scoped.detailLineHeight = 15;
    f = CT::header(scoped);
    ASSERT_TRUE(f.badge && f.detail);
    EXPECT_EQ(*f.badge, QRectF(18, 426, 90, 20));
    // The detail starts 8 after the badge, 18 + 90 + 8 = 116, and runs to the right margin at 422.
    // Centring 15 in the badge's 20 gives 428.5, taken as 429; the action line then moves up to
    // 452.
    EXPECT_EQ(*f.detail, QRectF(116, 429, 306, 15));
    EXPECT_EQ(*f.action, QRectF(18, 452, 404, 15));
}

CapturedClickAction saveButton() {
    CapturedClickAction c;
    c.title = "Save";
    c.role = "AXButton";
    c.bundleIdentifier = "com.example.editor";
    c.appName = "Editor";
    c.shortcut = ShortcutAction{{KeyModifier::command}, 1, "S"};
    return c;
}

class ClickTeachPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousLanguage = LocalizationManager::shared().currentLanguage();
        // Several checks compare English texts, so the language is fixed here and the previous one
        // put back afterwards.
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        config.profiles = {AppProfile{UUID::random(), "Global", "*", {}, true}};
        panel = std::make_unique<QtClickTeachHUDWindow>(nullptr);
        panel->configure([this] { return config; }, &center);
        panel->screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)}};
        // 77 is a marker for the window that had the focus; it should come back unchanged through
        // restoreFocus.
        panel->currentFocus = [] { return std::uint32_t(77); };
        panel->takeFocus = [this](QWidget*) { ++focusTaken; };
        panel->restoreFocus = [this](std::uint32_t previous) { restored.push_back(previous); };
        panel->onDismiss = [this] { ++dismissals; };
    }
    void TearDown() override {
        // The panel goes first, so it is no longer there when the language changes back.
        panel.reset();
        LocalizationManager::shared().setLanguage(previousLanguage);
    }
    template <typename T>
    T* child(const char* name) {
        return panel->view().findChild<T*>(QString::fromLatin1(name));
    }

    AppLanguage previousLanguage = AppLanguage::system;
    AppConfig config;
    // The panel holds a pointer to this centre, so it is declared before the panel and therefore
    // destroyed after it.
    platform::NotificationCenter center;
    std::unique_ptr<QtClickTeachHUDWindow> panel;
    int focusTaken = 0;
    int dismissals = 0;
    std::vector<std::uint32_t> restored;
};

TEST_F(ClickTeachPanelTest, WaitingBannerLetsClicksThrough) {
    panel->showWaiting();
    EXPECT_TRUE(panel->isOrderedIn());
    EXPECT_FALSE(panel->takesClicks());
    EXPECT_EQ(panel->view().size(), QSize(420, 52));
    EXPECT_EQ(focusTaken, 0) << "the banner never takes the keyboard";
    panel->dismiss(false);
    EXPECT_EQ(dismissals, 0);
    // The banner is already hidden by the call above, so even a dismissal that asks for notice
    // must not report one.
    panel->dismiss(true);
    EXPECT_EQ(dismissals, 0) << "dismissing while hidden calls nothing";
}

TEST_F(ClickTeachPanelTest, CardBorrowsTheFocusAndEscapeGivesItBack) {
    panel->presentBind(saveButton(), {300, 200});
    EXPECT_TRUE(panel->takesClicks());
    EXPECT_EQ(panel->view().width(), 440);
    EXPECT_EQ(panel->view().geometry().topLeft(), QPoint(318, 212));
    EXPECT_EQ(focusTaken, 1);
    // A second capture replaces the card but keeps what it borrowed.
    panel->currentFocus = [] { return std::uint32_t(5); };
    panel->presentBind(saveButton(), {320, 220});
    QTest::keyClick(&panel->view(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isPresenting());
    EXPECT_EQ(dismissals, 1);
    // Reading the focus again for the second card would have given back 5; the single entry also
    // shows one return for two presentations.
    EXPECT_EQ(restored, std::vector<std::uint32_t>{77});
    EXPECT_FALSE(panel->view().isVisible());
}

TEST_F(ClickTeachPanelTest, SaveButtonAndSavedRule) {
    panel->presentBind(saveButton(), {300, 200});
    auto* save = child<ModernGlassButton>("clickTeach.save");
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    // QRect::right() is one less than the true edge, hence the + 1; 422 is the card's 440 less a
    // margin of 18.
    EXPECT_EQ(save->geometry().right() + 1, 422) << "its right edge stays at 422";
    std::vector<platform::Point> points{{100, 50}};
    // Eleven points run straight down from y 50 to 150 with y growing downward, which the model
    // reads as "D".
    for (int i = 0; i < 10; ++i) points.push_back({100, 50 + 10.0 * (i + 1)});
    panel->strokeDidUpdate(points);
    EXPECT_EQ(panel->model().currentPattern(), "D");
    EXPECT_TRUE(save->isEnabled());
    std::optional<TeachingRequest> saved;
    // The returned result decides what the card does next: a saved commit closes it.
    panel->onSave = [&](const TeachingRequest& request) {
        saved = request;
        return ConfigurationCommitResult::saved();
    };
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rule.pattern, "D");
    // The configuration has only the "*" profile, so this destination comes from the clicked
    // element.
    EXPECT_EQ(saved->destination.bundleIdentifier, "com.example.editor");
    EXPECT_FALSE(panel->isPresenting());
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(restored, std::vector<std::uint32_t>{77}) << "focus goes back after a save too";

    // Another language: the titles follow on the next presentation and the right edge holds.
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    // The save pointer is used again after this call, which relies on the card keeping its button
    // from one presentation to the next.
    panel->presentBind(saveButton(), {300, 200});
    EXPECT_EQ(save->geometry().right() + 1, 422);
    EXPECT_NE(save->text(), QStringLiteral("Save Gesture"));
}

// The name field is read as what it asks for, in the card's language.
TEST_F(ClickTeachPanelTest, TheNameFieldIsReadAsWhatItAsksFor) {
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        // The card is presented again after each change of language, since its texts are renewed
        // then; the expected text is looked up in that same language.
        panel->presentBind(saveButton(), {300, 200});
        auto* name = child<QLineEdit>("clickTeach.name");
        ASSERT_TRUE(name);
        EXPECT_EQ(AccessibleNames::readName(name).toStdString(), L10n::tr("click_teach.name_placeholder"));
    }
}

TEST_F(ClickTeachPanelTest, ARecordedShortcutReshapesTheCardAroundItsTopEdge) {
    // A long element name: the action line "Will click …" wraps over several lines.
    auto click = saveButton();
    click.shortcut.reset();
    // The three words of 40 letters can break only at the spaces, which forces the wrapping
    // without depending on the exact font.
    click.title = std::string(40, 'w') + " " + std::string(40, 'w') + " " + std::string(40, 'w');
    panel->presentBind(click, {300, 200});
    const QRect before = panel->view().geometry();
    auto* shortcut = child<ShortcutRecorderField>("clickTeach.shortcut");
    ASSERT_TRUE(shortcut);
    // Recording a shortcut binds it instead: one short line, a shorter card, the same top edge.
    shortcut->setRecordedShortcut(ShortcutAction{{KeyModifier::command}, 1, "S"});
    EXPECT_EQ(panel->model().header().actionHint, "Will bind shortcut Ctrl+S");
    const QRect after = panel->view().geometry();
    EXPECT_LT(after.height(), before.height());
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.width(), 440);
    auto* save = child<ModernGlassButton>("clickTeach.save");
    // QRect::bottom() is also one short of the true edge, so the - 1 makes this the real gap under
    // the button.
    EXPECT_EQ(panel->view().height() - save->geometry().bottom() - 1, 14) << "the lower controls keep their distance from the bottom";
}

} // namespace
} // namespace morvane::app
