// The gesture rules page offscreen over the real configuration store: a card's switch and delete
// button, the profile pop-up, batch deletion and template import with its undo, each read back
// through the manager.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/QtAlertPresenter.hpp"
#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRuleCard.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Menus/AppMenuBatchBindSheet.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Settings/Rules/RulesPageDialogs.hpp"
#include "MorvaneApp/UI/Settings/Rules/StarterScenePackCard.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "Platform/Host/Files.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace morvane::app::testing {
namespace {

// The pattern is stored in two places, as text and inside the gesture type, and the two must
// agree; that is why it is copied while the name and the action are moved. Each call draws a new
// id, so two rules with the same pattern are still different rules.
GestureRule makeRule(std::string name, std::string pattern, ActionModel action) {
    GestureRule r;
    r.id = UUID::random();
    r.name = std::move(name);
    r.pattern = pattern;
    r.gestureType = GestureType::mouseStroke(pattern);
    r.action = std::move(action);
    r.nameIsCustom = true;
    return r;
}

// Sets up a store with two profiles and a shown page over it. The helpers read both sides, what
// the store holds and what the cards show, so a test can compare them after each change.
class GestureRulesPageTest : public StoreSessionTest {
protected:
    void SetUp() override {
        // The presenter is exchanged before the base class sets up, so everything built from then
        // on asks its questions through message boxes. The flag must be set by then, which a
        // derived fixture does in its constructor.
        if (qtAlerts_) windows.alerts = std::make_shared<QtAlertPresenter>(windows.log);
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        // The profiles are written as if by another writer, then settled and applied to the state,
        // all before the page is built, so its first cards already show them. Tests rely on the
        // order: the global profile is at index 0 and the editor at index 1.
        writeElsewhere([this](AppConfig& config) {
            config.profiles = {AppProfile{globalID, "Global", "*", {back, next, maximize}, true},
                               AppProfile{editorID, "Editor", "org.example.editor", {save}, true}};
        });
        settle();
        state->applyStoredConfiguration();
        GestureRulesPageOptions options;
        // The page gets a pointer, not a copy. The measurer is a member of the fixture and is
        // still there when TearDown drops the page.
        options.measurer = &measurer;
        // Without this the conflict banner would depend on which programs run on the machine.
        options.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
        // The loader answers at once, inside the call, and looks at the fixture's catalogue each
        // time it is called. A test can therefore set the catalogue after the page has been built;
        // with none set, the application counts as not running.
        options.menuOperations.menuLoader = [this](const std::string& bundle, const std::string& name, bool,
                                                   std::function<void(FullMenuLoadOutcome)> done) {
            if (!menuCatalog) return done({FullMenuLoadOutcome::Kind::appNotRunning, std::nullopt, bundle, name});
            done({FullMenuLoadOutcome::Kind::live, menuCatalog, {}, {}});
        };
        // Launching always reports failure, so no test starts a program.
        options.menuOperations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
        options.menuOperations.openAccessibilitySettings = [] {};
        options.menuBoostProvider = [](const std::string&) { return PersonalBoostMap{}; };
        page = std::make_unique<GestureRulesPage>(state, options);
        page->resize(880, 700);
        page->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The page goes first, while the state it was built on still exists and before the
        // language changes under it.
        page.reset();
        // The language belongs to the whole process and would otherwise carry over into the next
        // test.
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // Returns a copy of the profile's rules as the manager has them now. An unknown profile gives
    // an empty list, so a caller that indexes the result must know the profile and its rules are
    // there.
    std::vector<GestureRule> storedRules(const UUID& profileID) {
        for (const auto& p : manager->config().profiles) {
            if (p.id == profileID) return p.rules;
        }
        return {};
    }
    std::vector<std::string> storedNames(const UUID& profileID) {
        std::vector<std::string> out;
        for (const auto& r : storedRules(profileID)) out.push_back(r.name);
        return out;
    }
    // Reads the labels of the cards in the order the page holds them, so a comparison covers order
    // as well as content.
    std::vector<std::string> shownNames() {
        std::vector<std::string> out;
        for (auto* card : page->cards()) out.push_back(card->nameLabel()->text().toStdString());
        return out;
    }
    // Fails the test if there is no open question to answer.
    void answer(int response) { ASSERT_TRUE(windows.alerts->answer(response)); }
    // Clicks the middle of the widget. The event goes straight to that widget, even if something
    // else lies over it.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

    // The program's own message boxes instead of recorded alerts.
    bool qtAlerts_ = false;
    FixedTextMeasurer measurer;
    // These members are made anew for each test, so ids differ from test to test and must be taken
    // from here, never written out.
    UUID globalID = UUID::random();
    UUID editorID = UUID::random();
    GestureRule back = makeRule("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack));
    GestureRule next = makeRule("Next", "R", ActionModel::semantic(SemanticActionType::navigateForward));
    GestureRule maximize = makeRule("Maximize", "U", ActionModel::window(WindowActionType::maximize));
    // Uses the same stroke as the global Back on purpose: in the editor's profile this rule takes
    // its place, which the difference badge and the choice of free strokes depend on.
    GestureRule save = makeRule("Save", "L", ActionModel::shortcut(ShortcutAction{}));
    std::unique_ptr<GestureRulesPage> page;
    std::optional<AppMenuFullCatalog> menuCatalog;
};

// A switch writes at once, while a deletion asks first.
TEST_F(GestureRulesPageTest, CardSwitchAndDeleteButtonChangeTheStore) {
    ASSERT_EQ(shownNames(), (std::vector<std::string>{"Back", "Next", "Maximize"}));
    auto* card = page->cardFor(next.id);
    ASSERT_NE(card, nullptr);
    click(card->toggle());
    settle();
    // Index 1 is Next, the middle of the three rules from the set-up.
    EXPECT_FALSE(storedRules(globalID)[1].isEnabled);
    EXPECT_FALSE(page->cardFor(next.id)->toggle()->isChecked());
    // The card is looked up by id again after each write instead of reusing the earlier pointer,
    // since the page may have rebuilt its cards.
    click(page->cardFor(next.id)->toggle());
    settle();
    EXPECT_TRUE(storedRules(globalID)[1].isEnabled);

    click(page->cardFor(back.id)->deleteButton());
    ASSERT_EQ(windows.alerts->openAlerts().size(), 1u);
    // The first button of the question confirms the deletion.
    answer(AlertPresenter::firstButton);
    settle();
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Next", "Maximize"}));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Next", "Maximize"}));
}

// The page's questions as the program asks them: a message box as a sheet over the window.
class GestureRulesPageWithMessageBoxesTest : public GestureRulesPageTest {
protected:
    // Runs before SetUp, which reads the flag to choose the presenter.
    GestureRulesPageWithMessageBoxesTest() { qtAlerts_ = true; }
    // Lists only boxes that are on screen; one that has been closed but not yet deleted is still a
    // top-level widget and must not count.
    std::vector<QMessageBox*> openBoxes() const {
        std::vector<QMessageBox*> out;
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) out.push_back(box);
        }
        return out;
    }
};

// A double click on a card's delete button, as the window system delivers it: the first click's
// question is a sheet over the window, which takes no more clicks while it is open, so one
// question opens, not two.
TEST_F(GestureRulesPageWithMessageBoxesTest, ADoubleClickOnDeleteOpensOneQuestion) {
    page->activateWindow();
    // Waits up to 100 times 10 milliseconds, about a second of real time, for the window system to
    // activate the page.
    for (int i = 0; i < 100 && QApplication::activeWindow() != page.get(); ++i) QTest::qWait(10);
    ASSERT_EQ(QApplication::activeWindow(), page.get());
    auto* button = page->cardFor(back.id)->deleteButton();
    // The position is mapped into the page because the click is delivered to the window and not to
    // the button.
    const QPoint at = button->mapTo(page.get(), QPoint(button->width() / 2, button->height() / 2));
    // Sent to the native window, so Qt finds the receiver itself and holds back input to a window
    // blocked by a sheet. A click sent directly to the button would go around that block.
    QTest::mouseDClick(page->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    const auto boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front()->parentWidget(), page.get()) << "a sheet over the window";
    EXPECT_EQ(boxes.front()->windowModality(), Qt::WindowModal);
    // Closes the box without an answer. The cast holds because this fixture has put the Qt
    // presenter in place.
    static_cast<QtAlertPresenter&>(*windows.alerts).closeAll();
    settle();
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Back", "Next", "Maximize"})) << "answered as cancelled";
}

// "+" opens the ways to create a rule in a small window of the kit (no stock message box): its
// title, text and four buttons, the first the default at the right, Cancel at the left; Escape
// answers Cancel and nothing opens.
TEST_F(GestureRulesPageTest, TheAddChooserIsAKitWindowWithItsWaysAndCancel) {
    // Counted beforehand, so the test can show that neither opening nor cancelling the chooser
    // asks through an alert.
    const std::size_t alertsBefore = windows.alerts->openAlerts().size();
    page->model().addGesture();
    QApplication::processEvents();
    auto* chooser = page->findChild<CreateGestureChooserDialog*>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(windows.alerts->openAlerts().size(), alertsBefore) << "no message box";
    EXPECT_EQ(chooser->windowTitle().toStdString(), L10n::tr("gestures.create.title"));
    const auto& buttons = chooser->buttons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0]->text().toStdString(), L10n::tr("gestures.create.manual"));
    EXPECT_EQ(buttons[2]->text().toStdString(), L10n::tr("gestures.create.from_click"));
    EXPECT_EQ(buttons[3]->text().toStdString(), L10n::tr("gestures.modal.cancel"));
    EXPECT_EQ(buttons[0]->kind(), ModernGlassButtonKind::primary);
    EXPECT_EQ(buttons[3]->kind(), ModernGlassButtonKind::secondary);
    // The buttons stand on screen in the reverse of their order in the list: the first is furthest
    // right and Cancel, the last, furthest left.
    EXPECT_GT(buttons[0]->x(), buttons[1]->x());
    EXPECT_GT(buttons[2]->x(), buttons[3]->x());
    bool hasText = false;
    for (auto* label : chooser->findChildren<KitLabel*>())
        if (label->text().toStdString() == L10n::tr("gestures.create.info")) hasText = true;
    EXPECT_TRUE(hasText);
    // Tab walks the buttons as they stand, left to right, from Cancel to the first way.
    EXPECT_EQ(chooser->focusWidget(), static_cast<QWidget*>(buttons[0])) << "the first way has the keyboard";
    // The walk is recorded by horizontal position. It starts at the rightmost button, so the first
    // Tab wraps round to Cancel at the left, and the next three move right until the first way has
    // the focus again. A step without focus would be recorded as -1.
    std::vector<int> walked;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(chooser, Qt::Key_Tab);
        walked.push_back(chooser->focusWidget() ? chooser->focusWidget()->x() : -1);
    }
    EXPECT_EQ(walked, (std::vector<int>{buttons[3]->x(), buttons[2]->x(), buttons[1]->x(), buttons[0]->x()}));
    QTest::keyClick(chooser, Qt::Key_Escape);
    QApplication::processEvents();
    // The dialog may be deleted or just hidden after Escape; either passes.
    EXPECT_FALSE(page->findChild<CreateGestureChooserDialog*>() && page->findChild<CreateGestureChooserDialog*>()->isVisible());
    EXPECT_EQ(windows.alerts->openAlerts().size(), alertsBefore) << "Cancel opens nothing";
}

// A failed write must leave the store and the switch as they were, yet keep the wanted change for
// a retry.
TEST_F(GestureRulesPageTest, AFailedWriteStaysOnTheSaveStripUntilRetried) {
    failWrites = true;
    click(page->cardFor(maximize.id)->toggle());
    settle();
    // Index 2 is Maximize, still on because the write did not go through.
    EXPECT_TRUE(storedRules(globalID)[2].isEnabled);
    // The switch shows the stored state again; the strip offers Retry.
    EXPECT_TRUE(page->cardFor(maximize.id)->toggle()->isChecked());
    ASSERT_TRUE(page->saveStrip()->presentation().visible);
    // The strip's place is compared with the layout's numbers cut to whole pixels, since widgets
    // have integer positions.
    EXPECT_TRUE(page->saveStrip()->presentation().retryEnabled);
    // The strip stands in the page's content column, as the list above it does.
    EXPECT_EQ(page->saveStrip()->geometry().x(), int(page->lastLayout().left));
    EXPECT_EQ(page->saveStrip()->geometry().width(), int(page->lastLayout().contentWidth));
    failWrites = false;
    // Retry sends the change that was kept: the rule ends up switched off without a second click
    // on its switch.
    click(page->saveStrip()->retryButton());
    settle();
    EXPECT_FALSE(storedRules(globalID)[2].isEnabled);
}

TEST_F(GestureRulesPageTest, SwitchingProfileShowsItsRulesAndTheDifferencePill) {
    auto* popUp = page->findChild<GlassPopupButton*>(QStringLiteral("gestures.profile"));
    ASSERT_NE(popUp, nullptr);
    ASSERT_EQ(popUp->count(), 2);
    // The global profile cannot be removed, so the button is hidden until an application's profile
    // is shown.
    EXPECT_TRUE(page->findChild<ModernGlassButton*>(QStringLiteral("gestures.profile.remove"))->isHidden());
    popUp->setCurrentIndex(1);
    // The test sets the index and gives the signal itself, so that the page hears of the choice as
    // it would from a person.
    emit popUp->activated(1);
    QApplication::processEvents();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Save"}));
    auto* card = page->cardFor(save.id);
    // "Save" has the stroke of the global "Back".
    EXPECT_EQ(card->diffBadge()->kind(), AppRuleGlobalDiffKind::overridesGlobal("Back"));
    EXPECT_FALSE(page->findChild<ModernGlassButton*>(QStringLiteral("gestures.profile.remove"))->isHidden());
}

// The same rule is looked at twice, first where no application is known and then in a browser's
// profile.
TEST_F(GestureRulesPageTest, ACloseShortcutShowsWhatItClosesInTheShownApplication) {
    const auto closeRule = makeRule("Close", "D", ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, 13, "W"}));
    const UUID browserID = UUID::random();
    // One rule object is added to both profiles, so both copies have the same id. The card found
    // by that id is the one of the profile now shown.
    writeElsewhere([&](AppConfig& config) {
        config.profiles[0].rules.push_back(closeRule);
        config.profiles.push_back(AppProfile{browserID, "Firefox", "org.mozilla.firefox", {closeRule}, true});
    });
    settle();
    state->applyStoredConfiguration();
    // The fixture's page is replaced by one built over the new configuration. Options not named
    // here keep their defaults.
    page = std::make_unique<GestureRulesPage>(state, GestureRulesPageOptions{.measurer = &measurer});
    page->resize(880, 700);
    page->show();
    QApplication::processEvents();
    const auto* pill = page->cardFor(closeRule.id)->findChild<CloseScopePillView*>(QStringLiteral("gestureCard.scopeBadge"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->scope(), std::nullopt) << "in the global profile no application says what Ctrl+W closes";
    EXPECT_FALSE(pill->isVisibleTo(page.get()));

    auto* popUp = page->findChild<GlassPopupButton*>(QStringLiteral("gestures.profile"));
    // The browser's profile was appended after the other two, so it is at index 2.
    ASSERT_EQ(popUp->count(), 3);
    popUp->setCurrentIndex(2);
    emit popUp->activated(2);
    QApplication::processEvents();
    // The pill is looked up again because the cards now belong to another profile.
    pill = page->cardFor(closeRule.id)->findChild<CloseScopePillView*>(QStringLiteral("gestureCard.scopeBadge"));
    EXPECT_EQ(pill->scope(), CloseTargetScope::tabOrEditor) << "in a browser it closes the tab";
    EXPECT_EQ(pill->badgeText(), "Tab Only");
    EXPECT_TRUE(pill->isVisibleTo(page.get()));
}

TEST_F(GestureRulesPageTest, MoreActionsMenuItemsShowTheirSymbols) {
    // The test owns the menu and deletes it at the end; it is inspected without being opened.
    std::unique_ptr<QMenu> menu(page->makeMoreActionsMenu());
    std::vector<std::string> shown;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_FALSE(action->icon().isNull());
        // An icon can exist and still have nothing to draw, so a 16 by 16 picture is asked of it
        // as well.
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
        shown.push_back(action->property("symbol").toString().toStdString());
    }
    // The model's list is the reference: the symbols must appear in its order, and items without a
    // symbol are left out.
    std::vector<std::string> wanted;
    for (const auto& item : page->model().moreActionsMenu())
        if (!item.symbol.empty()) wanted.push_back(item.symbol);
    EXPECT_EQ(shown, wanted);
    // Two empty lists would be equal, so the comparison above means something only if there are
    // symbols.
    EXPECT_FALSE(wanted.empty());
}

// The header's batch button carries the batch tooltip in and out of batch mode, and the packs'
// title is as wide as its text needs, collapsed and expanded; the search field is as tall as it fits.
TEST_F(GestureRulesPageTest, TheBatchTooltipThePacksTitleAndTheSearchFieldAsBuilt) {
    auto* batch = page->findChild<ModernGlassButton*>(QStringLiteral("gestures.batch.button"));
    ASSERT_NE(batch, nullptr);
    // Switched on and then off, so the page is out of batch mode again for the checks that follow.
    for (const bool on : {true, false}) {
        page->setBatchMode(on);
        EXPECT_EQ(batch->text().toStdString(), L10n::tr(on ? "gestures.batch.exit" : "gestures.batch.manage")) << on;
        // The button's text changes with the mode, the tooltip does not.
        EXPECT_EQ(batch->toolTip().toStdString(), L10n::tr("gestures.batch.manage")) << on;
    }
    auto* title = page->findChild<KitLabel*>(QStringLiteral("gestures.packs.title"));
    ASSERT_NE(title, nullptr);
    for (const bool collapsed : {true, false}) {
        page->setStarterPacksCollapsed(collapsed);
        // The weight changes along with the text, and the width must be measured in the font in
        // use: medium when collapsed, semibold when expanded.
        const auto font = FontSpec{12.5, collapsed ? FontWeight::medium : FontWeight::semibold};
        EXPECT_EQ(title->text().toStdString(), L10n::tr(collapsed ? "gestures.v2.packs_collapsed_summary" : "gestures.packs.title")) << collapsed;
        EXPECT_EQ(page->lastLayout().packsTitle.size.width, ModernUI::naturalSingleLineWidth(measurer, title->text(), font, 0)) << collapsed;
    }
    // The search field is as tall as it fits, within the profile row's 24 to 28.
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("gestures.search"));
    ASSERT_NE(search, nullptr);
    // A small and a large font, to reach both ends of the range. A hint of 20 would give 24, one
    // of 40 would give 28, and one between the limits is used as it is.
    for (const int points : {9, 24}) {
        QFont font = search->font();
        font.setPointSize(points);
        search->setFont(font);
        // One more pixel of width makes the page lay itself out again with the new font.
        page->resize(page->width() + 1, page->height());
        QApplication::processEvents();
        EXPECT_EQ(page->lastLayout().searchField.size.height, std::clamp(search->sizeHint().height(), 24, 28)) << points;
        EXPECT_EQ(search->height(), int(page->lastLayout().searchField.size.height)) << points;
    }
    // The loop ended with the larger font, so the field is at its upper limit.
    EXPECT_EQ(search->height(), 28) << "a large font's field is as tall as the row";
}

// Two changes that touch several rules at once, the second of which is taken back as a whole.
TEST_F(GestureRulesPageTest, BatchDeleteOfTwoCardsThenTemplateImportAndUndo) {
    std::unique_ptr<QMenu> menu(page->makeMoreActionsMenu());
    // Batch mode is entered through the menu's action this time, not by calling the page.
    auto* batch = menu->findChild<QAction*>(QStringLiteral("gestures.batch.manage"));
    ASSERT_NE(batch, nullptr);
    batch->trigger();
    ASSERT_TRUE(page->model().isBatchMode());
    EXPECT_TRUE(page->lastLayout().batchButtonVisible);
    // The packs make way for the selection while batch mode is on.
    EXPECT_FALSE(page->lastLayout().packsSectionVisible);
    // A click anywhere on a card ticks it.
    click(page->cardFor(back.id));
    click(page->cardFor(maximize.id));
    EXPECT_EQ(page->model().selectedRuleIDs().size(), 2u);
    click(page->findChild<ModernGlassButton*>(QStringLiteral("gestures.batch.delete")));
    // A deletion of several cards is asked about once, and one answer covers both.
    answer(AlertPresenter::firstButton);
    settle();
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Next"}));
    // Deleting does not leave batch mode, so the test leaves it before importing.
    EXPECT_TRUE(page->model().isBatchMode());

    page->setBatchMode(false);
    // Taken after the deletion: the undo at the end must return to exactly this list, not to the
    // one from the set-up.
    const auto before = storedRules(globalID);
    page->importTemplateClicked();
    auto* dialog = page->findChild<TemplateImportDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->choices().empty());
    click(dialog->importButton());
    settle();
    QApplication::processEvents();
    // Only growth is checked, so the templates may change in number without touching this test.
    EXPECT_GT(storedRules(globalID).size(), before.size());

    page->importTemplateClicked();
    QApplication::processEvents();
    // The first dialog may still be a child of the page although it is closed, so the one on
    // screen is looked for rather than the first found.
    TemplateImportDialog* again = nullptr;
    for (auto* d : page->findChildren<TemplateImportDialog*>()) {
        if (d->isVisible()) again = d;
    }
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->undoButton(), nullptr);
    click(again->undoButton());
    settle();
    // Whole rules are compared, in order, so the undo must restore contents and places and not
    // just the number.
    EXPECT_EQ(storedRules(globalID), before);
}

TEST(KitLabelElision, AWrappedLabelTooShortForItsTextEndsItsLastWholeLineInsteadOfCuttingOne) {
    // A frame a line and a half high: the second line would show cut through its middle.
    KitLabel label(QStringLiteral("Smart Back (File Browser Parent / Web Back / Code History) · 42 uses"), FontSpec{12},
                   ModernTheme::label(), Qt::AlignLeft, true);
    // The height of one line in the label's own font, from which the frame and the rows to look at
    // are worked out.
    const double line = QFontMetricsF(SafeAttributedText::qtFont(label.font())).height();
    // With a line of 15 the frame is 25 high: 1 above, one whole line, and six tenths of the next.
    label.resize(120, int(std::ceil(1 + 1.6 * line)));
    // Counts the pixels below the first line that are clearly not white. With a line of 15 this
    // looks at rows 16 to 24, where only a cut second line could show. The tolerance of 40 leaves
    // out faint traces.
    const auto inkBelowFirstLine = [&] {
        const QImage image = renderWidget(&label, 1);
        int ink = 0;
        for (int y = int(std::ceil(1 + line)); y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) ink += !near(image.pixelColor(x, y), Qt::white, 40);
        }
        return ink;
    };
    // First without the option, to show that the cut line does appear there; otherwise the zero
    // below would prove nothing.
    EXPECT_GT(inkBelowFirstLine(), 0);
    label.setElidesLastWrappedLine(true);
    EXPECT_EQ(inkBelowFirstLine(), 0);
    // With room for every line nothing is elided: the same ink as without the option.
    label.resize(120, 200);
    // Images are compared pixel by pixel, so the option must change nothing at all when the text
    // fits.
    const QImage elided = renderWidget(&label, 1);
    label.setElidesLastWrappedLine(false);
    EXPECT_EQ(renderWidget(&label, 1), elided);
}

TEST_F(GestureRulesPageTest, ARowsTextsStayBesideItsButtonsAtEveryPageWidth) {
    // Page width → every row's name and action end before its buttons and badges, and elide what
    // the room left does not hold.
    for (const int width : {420, 480, 560, 700, 880, 1100}) {
        page->resize(width, 700);
        QApplication::processEvents();
        // The loop below would pass without checking anything if there were no cards.
        ASSERT_FALSE(page->cards().empty()) << width;
        for (auto* card : page->cards()) {
            // The six widgets a text must not run into. Which of them are shown depends on the
            // card.
            std::vector<QWidget*> controls = {card->demoButton(), card->editButton(), card->toggle(), card->deleteButton(),
                                              card->categoryBadge(), card->diffBadge()};
            for (auto* text : {static_cast<QWidget*>(card->nameLabel()), static_cast<QWidget*>(card->actionLabel())}) {
                EXPECT_TRUE(static_cast<KitLabel*>(text)->elidesLastWrappedLine()) << width;
                // The right edge of a QRect is its last column, not the one after it: a pill at 10
                // that is 40 wide ends at 49.
                EXPECT_GE(text->geometry().left(), card->pill()->geometry().right()) << width;
                for (auto* control : controls) {
                    // A hidden control takes no room, and its old position means nothing.
                    if (control->isHidden()) continue;
                    EXPECT_LT(text->geometry().right(), control->geometry().left()) << width << " " << control->objectName().toStdString();
                }
            }
        }
    }
}

// Two matters on one page: what an application's profile without rules offers, and the height at
// which the page turns compact.
TEST_F(GestureRulesPageTest, EmptyApplicationProfileAndTheBreakpoint) {
    writeElsewhere([](AppConfig& config) { config.profiles[1].rules.clear(); });
    // The fixture's store announces its changes on a centre of its own: what the page's observer
    // does on the live one.
    platform::NotificationCenter::defaultCenter().post(std::string(ConfigManager::configChangedNotification));
    settle();
    // Index 1 is the editor's profile, which has just lost its only rule.
    page->model().selectProfile(1);
    QApplication::processEvents();
    auto* empty = page->findChild<QWidget*>(QStringLiteral("gestures.empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_FALSE(page->findChild<ModernGlassButton*>(QStringLiteral("gestures.empty.menuWizard"))->isHidden());
    // The two heights are one pixel apart: 579 is compact, 580 is not.
    page->resize(880, 579);
    QApplication::processEvents();
    EXPECT_TRUE(page->lastLayout().compact);
    page->resize(880, 580);
    QApplication::processEvents();
    EXPECT_FALSE(page->lastLayout().compact);
    // The empty list's button opens the batch menu sheet for the profile.
    click(page->findChild<ModernGlassButton*>(QStringLiteral("gestures.empty.menuWizard")));
    ASSERT_NE(page->menuBatchSheet(), nullptr);
    EXPECT_EQ(page->menuBatchSheet()->model().targetBundleId(), "org.example.editor");
    // No catalogue was set in this test, so the fixture's loader says the application is not
    // running. The sheet opens all the same and shows that state.
    EXPECT_EQ(page->menuBatchSheet()->model().viewState().kind, AppMenuLoadKind::appNotRunning);
}

// The sheet reads a catalogue of four commands, proposes three, and writes them in one go, which
// the page then undoes.
TEST_F(GestureRulesPageTest, TheBatchMenuSheetBindsThreeCommandsInOneWriteThatCanBeUndone) {
    // Builds a command from its menu path; the last part of the path is its title. Leaving the key
    // out makes a command with no shortcut of its own.
    auto item = [](std::vector<std::string> path, std::optional<CanonicalShortcutKey> key = std::nullopt) {
        const std::string title = path.back();
        return AppMenuItemEntry::make("org.example.editor", "Editor", path, title, key, std::nullopt, true);
    };
    // Set before the sheet opens, because the loader is asked at that time.
    menuCatalog = AppMenuFullCatalog::make("org.example.editor", "Editor", "1", 0, false,
                                           {item({"File", "Quit"}, CanonicalShortcutKey{12, 1}), item({"Tools", "Word Count"}),
                                            item({"View", "Show Sidebar"}), item({"Edit", "Find"}, CanonicalShortcutKey{3, 1})});
    page->model().selectProfile(1);
    QApplication::processEvents();
    // Holds the one rule Save, which must still be there after the binding and after the undo.
    const auto before = storedRules(editorID);
    page->openMenuBatchWizard();
    auto* sheet = page->menuBatchSheet();
    ASSERT_NE(sheet, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(sheet->model().viewState().kind, AppMenuLoadKind::loaded);
    // Quit is never recommended; the other three are, each with a stroke the profile does not use.
    EXPECT_EQ(sheet->model().readyCount(), 3u);
    // The stroke L belongs to Save in this profile, so no proposal may use it.
    for (const auto& [id, pattern] : sheet->model().assignedPatterns()) EXPECT_NE(pattern, "L") << id;
    EXPECT_EQ(sheet->commitButton()->text().toStdString(), L10n::tr("menu_wizard.btn.commit_fmt", 3));
    // Becomes null by itself if the sheet is deleted, so the check after the commit does not touch
    // a dead pointer.
    QPointer<AppMenuBatchBindSheet> guard(sheet);
    click(sheet->commitButton());
    settle();
    QApplication::processEvents();
    const auto after = storedRules(editorID);
    EXPECT_EQ(after.size(), before.size() + 3);
    int menuRules = 0;
    for (const auto& r : after) menuRules += r.action.as<ActionModel::MenuBarItem>() ? 1 : 0;
    // Two of the three commands have no shortcut key, Word Count and Show Sidebar, which agrees
    // with two rules that go through the menu bar; Find has a key.
    EXPECT_EQ(menuRules, 2);
    EXPECT_TRUE(guard.isNull() || guard->isHidden());
    // One write: the undo record holds the profile exactly before and after it.
    ASSERT_TRUE(page->model().lastTemplateImport().has_value());
    EXPECT_EQ(page->model().lastTemplateImport()->before, before);
    EXPECT_EQ(page->model().lastTemplateImport()->after, after);
    EXPECT_TRUE(page->model().canUndoLastTemplateImport());
    // The binding is undone through the same record as a template import.
    page->model().undoLastBatchImport();
    settle();
    EXPECT_EQ(storedRules(editorID), before);
}

// The card's right-click menu and the more-actions menu show their items as they read: an "&" in
// a title is shown, not taken for the item's keyboard letter.
TEST_F(GestureRulesPageTest, MenuItemsShowTheirAmpersands) {
    auto* card = page->cardFor(back.id);
    ASSERT_NE(card, nullptr);
    std::vector<QString> shown;
    // The timer is armed before the menu is asked for, so that it fires while the menu is open,
    // even if opening it blocks until it closes.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // With no icon text of its own, an action derives it from its title and drops a single
            // "&" as a mnemonic mark. The character survives only if the title was escaped, which
            // is what the comparison checks.
            for (QAction* action : menu->actions()) shown.push_back(action->iconText());
            // The menu has to be closed here, or the test would hang in it.
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), card->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(card, &event);
    ASSERT_FALSE(shown.empty()) << "the menu opened";
    EXPECT_EQ(shown.front().toStdString(), L10n::tr("teaching.context.demo_practice"));
    // Makes sure the chosen title really contains an ampersand; with a plain title the comparison
    // would pass for any menu.
    EXPECT_NE(L10n::tr("teaching.context.demo_practice").find('&'), std::string::npos);
}

// The banner's Details button names the tools it found, so the person knows which one to switch off.
TEST_F(GestureRulesPageTest, ExportWritesABackupAndAProfileIsAddedFromTheRunningApplications) {
    // The export is the page's own (a configuration backup until rule packs can be written).
    GestureRulesPageOptions options;
    options.measurer = &measurer;
    options.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
    // A directory for this test, so the file read back is the one the page has just written.
    const auto folder = morvane::testing::freshDirectory("rules-export");
    std::optional<QString> suggested;
    // Takes the place of the save dialog: it records the name the page proposes and answers with a
    // path in the test's directory.
    options.chooseSaveLocation = [&](const QString& name) {
        suggested = name;
        return std::optional(folder / name.toStdString());
    };
    platform::RunningApplication viewer;
    viewer.bundleIdentifier = "org.example.viewer";
    viewer.localizedName = "Viewer";
    // A copy of the viewer apart from its identifier and its activation policy, so the policy is
    // what keeps it off the list.
    platform::RunningApplication helper = viewer;
    helper.bundleIdentifier = "org.example.helper";
    helper.activationPolicy = platform::ActivationPolicy::accessory;
    // The program itself, as the desktop knows it (its desktop entry, its own process): never offered,
    // though its name sorts first.
    platform::RunningApplication self = viewer;
    self.bundleIdentifier = "fenro";
    self.localizedName = "Fenro";
    // The process id of the running test makes this entry the program itself.
    self.pid = platform::ProcessID(QCoreApplication::applicationPid());
    options.runningApplications = [&] { return std::vector<platform::RunningApplication>{self, helper, viewer}; };
    page = std::make_unique<GestureRulesPage>(state, options);
    page->resize(880, 700);
    page->show();

    page->exportCurrentProfile();
    // The proposed name carries the name of the shown profile, Global.
    ASSERT_EQ(suggested, QStringLiteral("Fenro_Global_Gestures.fenropack"));
    const auto written = platform::Files::read(folder / suggested->toStdString());
    ASSERT_TRUE(written);
    // The file is decoded again instead of only being found, so an unreadable export would fail
    // here.
    const auto decoded = FenroPackTransfer::decode(*written);
    ASSERT_TRUE(decoded) << "the shown profile as a rule pack";
    ASSERT_EQ(decoded->profiles.size(), 1u);
    const auto profiles = manager->config().profiles;
    // The global profile is looked up by what it is, not by its place in the list.
    const auto global = std::find_if(profiles.begin(), profiles.end(), [](const AppProfile& p) { return p.isGlobal(); });
    ASSERT_NE(global, profiles.end());
    EXPECT_EQ(decoded->profiles.front().rules.size(), global->rules.size()) << "the shown profile's rules only";

    page->addProfileClicked();
    auto* dialog = page->findChild<AddProfileDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->popUp()->count(), 1);  // neither the accessory helper nor the program itself
    EXPECT_EQ(dialog->popUp()->currentText(), QStringLiteral("Viewer"));
    click(dialog->findChild<ModernGlassButton*>(QStringLiteral("gestures.profile.addDialog.add")));
    settle();
    ASSERT_NE(page->model().selectedAppProfile(), nullptr);
    EXPECT_EQ(page->model().selectedAppProfile()->bundleIdentifier, "org.example.viewer");
    // The two profiles of the set-up and the new one.
    EXPECT_EQ(manager->config().profiles.size(), 3u);
    // The new profile is empty: the batch menu sheet opens for it.
    ASSERT_NE(page->menuBatchSheet(), nullptr);
    EXPECT_EQ(page->menuBatchSheet()->model().targetBundleId(), "org.example.viewer");
}

// The add-profile window's "choose" button opens the page's chooser, whose choice becomes the new
// profile; leaving the page closes a chooser still open, and its late answer adds nothing.
TEST_F(GestureRulesPageTest, TheApplicationChooserOfANewProfileGoesWithThePage) {
    // What the fake chooser remembers of each opening: its title, the function that delivers the
    // answer, and how often it was cancelled.
    struct Shown {
        std::string title;
        std::function<void(ApplicationPickerOutcome)> answer;
        int cancels = 0;
    };
    // Shared with the callbacks given to the page, so the record lives as long as any of them.
    auto shown = std::make_shared<std::vector<Shown>>();
    GestureRulesPageOptions options;
    options.measurer = &measurer;
    options.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
    options.runningApplications = [] { return std::vector<platform::RunningApplication>{}; };
    // Opening the chooser only files the request; the test answers when it wants to, which lets it
    // answer after the page has gone.
    options.applicationPicker = ApplicationPickerClient{[shown](HostWindowID, const std::string& title, auto answer) {
        shown->push_back({title, std::move(answer), 0});
        // The cancel callback keeps an index and not a reference, because the next opening may
        // make the vector move its elements.
        const std::size_t index = shown->size() - 1;
        return ApplicationPickerOperation{[shown, index] { ++(*shown)[index].cancels; }};
    }};
    page = std::make_unique<GestureRulesPage>(state, options);
    page->resize(880, 700);
    page->show();
    QApplication::processEvents();
    // An assertion that fails in here ends only the lambda, so the number of openings is checked
    // after each call.
    const auto chooseFromApplications = [this] {
        page->addProfileClicked();
        auto* dialog = page->findChild<AddProfileDialog*>();
        ASSERT_NE(dialog, nullptr);
        // The button is found by its text, as it would be by a person.
        ModernGlassButton* choose = nullptr;
        for (auto* button : dialog->findChildren<ModernGlassButton*>())
            if (button->text().toStdString() == L10n::tr("gestures.profile.add.picker")) choose = button;
        ASSERT_NE(choose, nullptr);
        click(choose);
        QApplication::processEvents();
    };

    chooseFromApplications();
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_EQ(shown->back().title, L10n::tr("gestures.profile.add.picker"));
    shown->back().answer(ApplicationPickerOutcome::selected({"org.example.viewer", "Viewer"}));
    settle();
    ASSERT_NE(page->model().selectedAppProfile(), nullptr);
    EXPECT_EQ(page->model().selectedAppProfile()->bundleIdentifier, "org.example.viewer");
    // Taken after the first choice was stored, so it includes the profile just added.
    const auto profiles = manager->config().profiles.size();

    chooseFromApplications();
    ASSERT_EQ(shown->size(), 2u);
    // Hiding the page stands for leaving it, with the second chooser still open.
    page->hide();
    QApplication::processEvents();
    EXPECT_EQ(shown->back().cancels, 1) << "leaving the page closes the chooser";
    // The answer arrives although the chooser was cancelled, and the page must ignore it.
    shown->back().answer(ApplicationPickerOutcome::selected({"org.example.other", "Other"}));
    settle();
    EXPECT_EQ(manager->config().profiles.size(), profiles) << "a choice from a closed chooser adds nothing";
}

// The import was prepared for a profile that has changed since. It must not be written over the
// other change, and the dialog must say why.
TEST_F(GestureRulesPageTest, ATemplateImportRefusedForAChangedProfileKeepsTheDialogOpenWithTheReason) {
    page->importTemplateClicked();
    auto* dialog = page->findChild<TemplateImportDialog*>();
    ASSERT_NE(dialog, nullptr);
    const auto rulesBefore = storedRules(globalID);
    // Another writer changes the profile while the list is open.
    writeElsewhere([](AppConfig& config) { config.profiles[0].rules[0].name = "Renamed"; });
    // The dialog still works from the rules it was opened with, so this import meets the renamed
    // rule in the store as a conflict.
    click(dialog->importButton());
    settle();
    QApplication::processEvents();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->validationLabel()->text().toStdString(), L10n::tr("settings.save.conflict"));
    // Only the number is compared, because the other writer's new name is meant to stay.
    EXPECT_EQ(storedRules(globalID).size(), rulesBefore.size());
    // It stays on the strip as well, for Retry or Discard.
    EXPECT_TRUE(page->saveStrip()->presentation().visible);
}

// The advice lists the rules that go without use, each ticked: a person unticks the one to keep,
// and Disable Selected switches off only the others, in the store.
TEST_F(GestureRulesPageTest, TheOptimizersAdviceSwitchesOffOnlyTheRulesLeftTicked) {
    // The old page is destroyed before the new one is built, so the two are never alive together
    // on the same state.
    page.reset();
    GestureRulesPageOptions options;
    options.measurer = &measurer;
    options.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
    // Reports use for Back alone, last seen 60 seconds ago. Next and Maximize have no entry, which
    // is how they come to be advised.
    options.services.usageSummaries = [this](const std::vector<UUID>&, double now) {
        RuleUsageMap usage;
        usage[back.id] = {back.id, 6, 0, 0, now - 60};
        return usage;
    };
    page = std::make_unique<GestureRulesPage>(state, options);
    page->resize(880, 700);
    page->show();
    QApplication::processEvents();

    auto* banner = page->findChild<QWidget*>(QStringLiteral("gestures.optimizer"));
    ASSERT_TRUE(banner && banner->isVisible());
    QAbstractButton* review = nullptr;
    for (auto* button : banner->findChildren<QAbstractButton*>())
        if (button->text().toStdString() == L10n::tr("optimizer.banner.action")) review = button;
    ASSERT_TRUE(review);
    click(review);
    QApplication::processEvents();
    auto* dialog = page->findChild<GestureOptimizerDialog*>();
    ASSERT_TRUE(dialog && dialog->isVisible()) << "Review Advice opens the advice with a tick per rule";
    ASSERT_EQ(dialog->choices().size(), 2u);
    // Builds the expected text of a row from the rule, so the checks do not depend on how arrows
    // or translations look.
    const auto row = [](const GestureRule& rule) {
        return GesturePattern::displayArrows(rule.pattern) + "  " + rule.localizedName() + "  ·  " + L10n::tr("optimizer.row.unused");
    };
    EXPECT_EQ(dialog->choices()[0]->text().toStdString(), row(next));
    EXPECT_EQ(dialog->choices()[1]->text().toStdString(), row(maximize));
    // Every row starts ticked, so the button counts both.
    EXPECT_EQ(dialog->disableButton()->text().toStdString(), L10n::tr("optimizer.modal.disable_selected", 2));

    // Maximize is unticked, and the number on the button follows at once.
    dialog->choices()[1]->click();
    EXPECT_EQ(dialog->disableButton()->text().toStdString(), L10n::tr("optimizer.modal.disable_selected", 1));
    click(dialog->disableButton());
    settle();
    const auto stored = storedRules(globalID);
    // Switching off must not delete: all three rules are still there.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_TRUE(stored[0].isEnabled) << "a used rule is never advised";
    EXPECT_FALSE(stored[1].isEnabled) << "the ticked rule is switched off";
    EXPECT_TRUE(stored[2].isEnabled) << "the unticked rule stays on";

    // Unticking every rule leaves nothing to switch off.
    click(review);
    QApplication::processEvents();
    GestureOptimizerDialog* again = nullptr;
    for (auto* d : page->findChildren<GestureOptimizerDialog*>())
        if (d->isVisible()) again = d;
    ASSERT_TRUE(again);
    // Next is off now and is no longer advised, which leaves Maximize as the only row.
    ASSERT_EQ(again->choices().size(), 1u);
    again->choices()[0]->click();
    // With nothing ticked there is nothing to do, so the button is disabled and the dialog can
    // only be dismissed.
    EXPECT_FALSE(again->disableButton()->isEnabled());
    click(again->dismissButton());
    settle();
    EXPECT_TRUE(storedRules(globalID)[2].isEnabled);
}

// The same banner has a second use: with no advice on rules to show, it offers an insight from
// recent behaviour and hands it to the assistant.
TEST_F(GestureRulesPageTest, WithoutAdviceTheBannerAsksTheAIAboutTheJournalsInsight) {
    page.reset();
    std::vector<BehaviorEvent> journal;
    // Four misses of the same stroke; the number 4 returns in the expected message.
    for (int i = 0; i < 4; ++i) journal.push_back(BehaviorEvent::make(1'800'000'000, BehaviorEventKind::gestureMiss, "LRUD", "", "", "x", false, 0));
    GestureRulesPageOptions options;
    options.measurer = &measurer;
    options.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
    // The clock is fixed 60 seconds after the events, so they count as recent whenever the test
    // runs.
    options.services.now = [] { return 1'800'000'060.0; };
    options.services.isAIReady = [] { return true; };
    // The events are copied into the callback, which gives back the same list whatever range it is
    // asked for.
    options.services.recentBehaviorEvents = [journal](int, double, int) { return journal; };
    page = std::make_unique<GestureRulesPage>(state, options);
    page->resize(880, 700);
    page->show();
    QApplication::processEvents();

    auto* banner = page->findChild<QWidget*>(QStringLiteral("gestures.optimizer"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    const auto message = L10n::tr("behavior.insight.miss_format", 4, "LRUD", "D");
    // Text and tooltip must both be the message on one and the same label; two labels with one
    // each would not do.
    bool toolTipFound = false;
    for (auto* label : banner->findChildren<KitLabel*>())
        toolTipFound |= label->toolTip().toStdString() == message && label->text().toStdString() == message;
    EXPECT_TRUE(toolTipFound) << "the whole insight is the label's tooltip";
    QAbstractButton* ask = nullptr;
    for (auto* button : banner->findChildren<QAbstractButton*>())
        if (button->text().toStdString() == L10n::tr("behavior.banner.action")) ask = button;
    ASSERT_TRUE(ask);
    click(ask);
    // The panel only records the request, so the test reads what would have been asked without any
    // network.
    ASSERT_TRUE(windows.aiPanel->lastShortcutAssistant);
    EXPECT_EQ(windows.aiPanel->lastShortcutAssistant->initialQuery, L10n::tr("behavior.insight.miss_query", "LRUD", "D"));
    // The asterisk is the identifier of the global profile, the one shown.
    EXPECT_EQ(windows.aiPanel->lastShortcutAssistant->profile.bundleIdentifier, "*");
}


// The competing tools found are named where the page warns of them: in its banner and in the
// message its Details button opens, listed as the interface's language lists names.
TEST_F(GestureRulesPageTest, TheConflictBannerAndItsDetailsNameTheCompetingTools) {
    page.reset();
    GestureRulesPageOptions options;
    options.measurer = &measurer;
    // Two tools, so that the way names are joined can be seen, in the order in which they are
    // given here.
    options.services.detectConflicts = [] {
        return std::vector<ConflictingApplication>{{"easystroke", "Easystroke", "conflict.app.easystroke"},
                                                   {"xbindkeys", "xbindkeys", "conflict.app.xbindkeys"}};
    };
    page = std::make_unique<GestureRulesPage>(state, options);
    page->resize(880, 700);
    page->show();
    QApplication::processEvents();

    auto* banner = page->findChild<QWidget*>(QStringLiteral("gestures.conflict"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    // The texts of all labels are joined, so the check does not depend on which label carries the
    // names.
    std::string shown;
    for (auto* label : banner->findChildren<KitLabel*>()) shown += label->text().toStdString();
    EXPECT_NE(shown.find("(Easystroke, xbindkeys)"), std::string::npos) << shown;

    QAbstractButton* details = nullptr;
    for (auto* button : banner->findChildren<QAbstractButton*>())
        if (button->text().toStdString() == L10n::tr("gestures.conflict.view_details")) details = button;
    ASSERT_TRUE(details);
    // Counted before the click, so the last alert is known to be the one it opened.
    const std::size_t before = windows.alerts->openAlerts().size();
    click(details);
    const auto alerts = windows.alerts->openAlerts();
    ASSERT_EQ(alerts.size(), before + 1);
    const auto& alert = alerts.back();
    EXPECT_EQ(alert.message, L10n::tr("gestures.conflict.details.title"));
    // The blank lines on both sides show that the names stand in a paragraph of their own.
    EXPECT_NE(alert.informativeText.find("\n\nEasystroke, xbindkeys\n\n"), std::string::npos) << alert.informativeText;
}

// A new language rebuilds the page on screen and deletes the old one a turn later: the old one
// must not take its settings session's callback from its replacement, or the replacement's save
// strip no longer follows a failed write, its discard or its retry.
TEST_F(GestureRulesPageTest, ThePagesRebuiltForANewLanguageStillHearTheirSessions) {
    // The fixture's page would use the same settings session as the window's, so it goes first.
    page.reset();
    struct Case {
        NavSpace space;
        const char* name;
    };
    // The two pages use different sessions, so each is rebuilt and tested on its own.
    for (const Case& c : {Case{NavSpace::gestures, "rules"}, Case{NavSpace::home, "home"}}) {
        SCOPED_TRACE(c.name);
        // The previous round ended in Japanese. Without going back to English the change below
        // would change nothing, and no page would be rebuilt.
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        settle();
        SettingsWindow window(state);
        window.resize(1100, 760);
        window.show();
        QApplication::processEvents();
        window.switchTo(c.space, 0, false);
        // Becomes null when the old page is deleted, which is the moment the test waits for.
        QPointer<QWidget> old(window.currentPage());
        ASSERT_TRUE(old);
        LocalizationManager::shared().setLanguage(AppLanguage::ja);
        ASSERT_TRUE(waitFor([&] {
            // Deferred deletions are delivered here explicitly; the old page is deleted later than
            // the change of language, and its destructor is what could disturb the new page.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return old.isNull();
        }));
        settle();
        QWidget* rebuilt = window.currentPage();
        ASSERT_NE(rebuilt, nullptr);
        auto* strip = rebuilt->findChild<SettingsSaveFeedback*>();
        ASSERT_NE(strip, nullptr);
        // A fresh page has no failed write to tell of, so what the strip shows later comes from
        // the write below.
        EXPECT_FALSE(strip->presentation().visible);

        failWrites = true;
        // The rules page is driven through a real switch, the other page through its session.
        if (auto* rules = qobject_cast<GestureRulesPage*>(rebuilt)) {
            click(rules->cardFor(maximize.id)->toggle());
        } else {
            // Nothing on the home page writes yet (its dock switch has no counterpart here): a
            // write through its session stands for the first control that will.
            auto change = GeneralPageLogic::boolChange("enableGlobalEmergencyShortcuts", !manager->config().general.enableGlobalEmergencyShortcuts);
            ASSERT_TRUE(change);
            // The value is the opposite of the stored one, so there is really something to write.
            state->settingsSession("home")->submit({{change->id, std::move(*change)}}, false, {});
        }
        settle();
        // Writing works again from here, so what follows depends on the discard alone.
        failWrites = false;
        EXPECT_TRUE(strip->presentation().visible) << "the strip tells of the failed write";
        EXPECT_TRUE(strip->presentation().retryEnabled);
        click(strip->discardButton());
        settle();
        EXPECT_FALSE(strip->presentation().visible) << "discarded, the strip goes";
        EXPECT_TRUE(strip->isHidden());
        // The discarded change never reached the store.
        EXPECT_TRUE(storedRules(globalID)[2].isEnabled);
    }
    LocalizationManager::shared().setLanguage(AppLanguage::en);
}

// A change that did not go through, then a new language: the save strip of the page rebuilt in it
// tells of the pending change in that language, not in the one it was made in.
TEST_F(GestureRulesPageTest, ThePendingChangeOnTheSaveStripFollowsTheInterfacesLanguage) {
    // The pages under test are those of the settings window, so the fixture's own is not needed
    // beside them.
    page.reset();
    SettingsWindow window(state);
    window.resize(1100, 760);
    window.show();
    QApplication::processEvents();
    window.switchTo(NavSpace::gestures, 0, false);
    auto* rules = qobject_cast<GestureRulesPage*>(window.currentPage());
    ASSERT_NE(rules, nullptr);
    failWrites = true;
    // Switches Maximize off, which the store refuses; the change stays pending through all the
    // languages below.
    click(rules->cardFor(maximize.id)->toggle());
    settle();
    failWrites = false;
    // A function and not a string, because each call must translate anew: after a change of
    // language it gives the line in that language.
    const auto pendingLine = [&] {
        return L10n::tr("settings.save.generic") + ": " + L10n::tr("settings.save.disabled") + " · " + maximize.localizedName();
    };
    ASSERT_TRUE(rules->saveStrip()->presentation().visible);
    EXPECT_NE(rules->saveStrip()->presentation().text.toStdString().find(pendingLine()), std::string::npos)
        << rules->saveStrip()->presentation().text.toStdString();
    // Kept before the language changes, to search for it in the later texts.
    const std::string english = L10n::tr("settings.save.disabled");
    for (const AppLanguage language : {AppLanguage::ja, AppLanguage::zhHant}) {
        SCOPED_TRACE(std::string(app_language::toString(language)));
        // In the second round this is the page rebuilt in the first, so each rebuilt page is
        // itself replaced once more.
        QPointer<QWidget> old(window.currentPage());
        LocalizationManager::shared().setLanguage(language);
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return old.isNull();
        }));
        settle();
        auto* rebuilt = qobject_cast<GestureRulesPage*>(window.currentPage());
        ASSERT_NE(rebuilt, nullptr);
        // Asks the strip to build its text again before it is read.
        rebuilt->saveStrip()->refresh();
        const auto shown = rebuilt->saveStrip()->presentation();
        ASSERT_TRUE(shown.visible);
        EXPECT_NE(shown.text.toStdString().find(pendingLine()), std::string::npos) << shown.text.toStdString();
        // The phrase is searched for together with the separator that follows it, as it stood in
        // the English line.
        EXPECT_EQ(shown.text.toStdString().find(english + " · "), std::string::npos) << shown.text.toStdString();
        // What the strip reports and what its label displays must be the same text.
        EXPECT_EQ(shown.text.toStdString(), rebuilt->saveStrip()->message()->text().toStdString());
    }
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    // The change is still pending in the session, which outlives the page, so it is discarded
    // before the fixture is torn down.
    state->settingsSession(RulesPageModel::sessionKey)->discardFailed();
    settle();
}

} // namespace
} // namespace morvane::app::testing
