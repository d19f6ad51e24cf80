// The suggestions card over the real configuration store: its empty states, lists and local-only
// mode as shown, its layout at narrow widths, a suggestion made into a gesture through the
// confirmation card and undone (the store as before), the card embedded in the AI page, and its
// clicked suggestions gone once the General page clears the click history.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"
#include "MorvaneAppTests/AIAnswer/AIAnswerTestSupport.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/UI/Settings/AI/AISettingsViewController.hpp"
#include "MorvaneApp/UI/Settings/AI/AIShortcutSuggestionsCardView.hpp"
#include "MorvaneApp/UI/Settings/AI/CandidateRowView.hpp"
#include "MorvaneApp/UI/Settings/AI/SuggestionCardComponents.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

ShortcutGestureCandidate candidate(std::string id, std::string title, std::uint16_t key, bool bound = false) {
    ShortcutGestureCandidate c;
    c.candidateID = id;
    c.appBundleId = "org.example.editor";
    c.appName = "Editor";
    c.commandTitle = std::move(title);
    c.shortcut = *CanonicalShortcutKey(key, 1 | 4).shortcutAction();
    c.canonicalKey = CanonicalShortcutKey(c.shortcut);
    c.canonicalHostBundleId = "org.example.editor";
    c.feedbackKey = ShortcutSuggestionEngine::canonicalFeedbackKey(c.canonicalHostBundleId, c.canonicalKey, std::nullopt);
    c.evidence = ShortcutCandidateEvidence::keyboardObserved(12, 3, 0);
    c.recommendedPattern = "URD";
    c.alternativePatterns = {"LUR", "RDL"};
    if (bound) c.existingGesture = ClickActionMatch{"LD", c.commandTitle, false};
    return c;
}

class SuggestionsCardTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        card.reset();
        settle();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    void open(std::vector<ShortcutGestureCandidate> candidates) {
        card = std::make_unique<AIShortcutSuggestionsCardView>(state);
        card->model().loadCandidatesProvider = [candidates] { return candidates; };
        card->reloadLocalCandidates();
        card->resize(640, int(card->fittingHeight(640)));
        card->show();
        QApplication::processEvents();
    }
    std::string segment(int i) const { return card->bucketSegmentedControl()->segmentButton(i)->text().toStdString(); }
    std::unique_ptr<AIShortcutSuggestionsCardView> card;
};

TEST_F(SuggestionsCardTest, TheEmptyStatesTheListsAndLocalOnlyModeAsShown) {
    open({});
    EXPECT_EQ(segment(0), "To Add (0)");
    EXPECT_EQ(segment(1), "Saved (0)");
    EXPECT_TRUE(card->rowViews().empty());
    EXPECT_FALSE(card->emptyBox()->isHidden());
    EXPECT_EQ(card->emptyTitleLabel()->text(), "No repeated actions ready yet");
    EXPECT_FALSE(card->emptyEnableLearningButton()->isHidden());
    EXPECT_TRUE(card->emptyViewBoundButton()->isHidden());
    EXPECT_FALSE(card->aiSortButton()->isEnabled());
    EXPECT_DOUBLE_EQ(card->aiSortButton()->contentAlpha(), 0.45);

    // Only saved ones: the card opens on "Saved"; on "To Add" it says everything has a gesture.
    card->model().loadCandidatesProvider = [] { return std::vector{candidate("b1", "Save All", 1, true)}; };
    card->reloadLocalCandidates();
    EXPECT_EQ(card->model().selectedBucket(), CandidateBucket::bound);
    ASSERT_EQ(card->rowViews().size(), 1u);
    EXPECT_TRUE(card->rowViews()[0]->isBound());
    card->bucketSegmentedControl()->segmentButton(0)->click();
    EXPECT_EQ(card->emptyTitleLabel()->text(), "All frequent actions already have gestures");
    EXPECT_FALSE(card->emptyViewBoundButton()->isHidden());
    card->emptyViewBoundButton()->click();
    EXPECT_EQ(card->model().selectedBucket(), CandidateBucket::bound);

    // Ten to add: the count is ten, six rows, each with its identifier.
    std::vector<ShortcutGestureCandidate> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(candidate("u" + std::to_string(i), "Command " + std::to_string(i), std::uint16_t(i)));
    card->model().loadCandidatesProvider = [ten] { return ten; };
    card->model().selectSegment(0);
    card->reloadLocalCandidates();
    EXPECT_EQ(segment(0), "To Add (10)");
    ASSERT_EQ(card->rowViews().size(), 6u);
    EXPECT_EQ(card->rowViews()[5]->objectName(), "ai.suggestions.row.5");
    EXPECT_TRUE(card->emptyBox()->isHidden());
    EXPECT_TRUE(card->aiSortButton()->isEnabled());

    // Local sorting only: the notice, the AI button off until unticked.
    card->localOnlyCheckbox()->click();
    EXPECT_TRUE(card->model().localOnlyMode());
    EXPECT_FALSE(card->statusBanner()->isHidden());
    EXPECT_EQ(card->statusLabel()->text().toStdString(), L10n::tr("ai.suggestions.status.local_only_active"));
    EXPECT_TRUE(card->statusActionButton()->isHidden());
    EXPECT_FALSE(card->aiSortButton()->isEnabled());
    card->localOnlyCheckbox()->click();
    EXPECT_TRUE(card->statusBanner()->isHidden());
    EXPECT_TRUE(card->aiSortButton()->isEnabled());

    // A dismissal shows its Undo in the banner, and the banner's button undoes it.
    card->rowViews()[0]->ignoreButton()->click();
    EXPECT_EQ(segment(0), "To Add (9)");
    EXPECT_EQ(card->statusActionButton()->text(), "Undo");
    EXPECT_FALSE(card->statusActionButton()->isHidden());
    card->statusActionButton()->click();
    EXPECT_EQ(segment(0), "To Add (10)");
}

TEST_F(SuggestionsCardTest, ANarrowCardIsLaidOutAt300AndPutsTheCheckBoxOnItsOwnLine) {
    open({candidate("u0", "Command 0", 0)});
    EXPECT_DOUBLE_EQ(card->fittingHeight(280), card->fittingHeight(300));
    card->resize(300, int(card->fittingHeight(300)));
    QApplication::processEvents();
    const auto* ai = card->aiSortButton();
    const auto* check = card->localOnlyCheckbox();
    EXPECT_EQ(check->x(), 16) << "a second toolbar line";
    EXPECT_EQ(check->y(), ai->y() + 36);
    EXPECT_LE(card->rowViews()[0]->parentWidget()->x() + card->rowViews()[0]->width(), 300 - 16);
    card->resize(900, int(card->fittingHeight(900)));
    QApplication::processEvents();
    EXPECT_EQ(check->x() + check->width(), 900 - 16) << "one line, the check box at the right edge";
}

// "Optimize with AI" pressed from the keyboard is disabled while the AI answers. The focus must not
// fall to "Local sorting only" (or the banner's Cancel), where the next Space would silently cancel
// the request; it comes back to the AI button with the answer.
TEST_F(SuggestionsCardTest, AnAIRequestStartedFromTheKeyboardIsNotCancelledByTheNextSpace) {
    AppConfig config = AppConfig::defaultConfig();
    config.ai = readyAIConfig();
    config.ai.enableAIAssistants = true;
    platform::NotificationCenter center;
    std::vector<AIStreamClient::Callback> answers;
    auto environment = ShortcutSuggestionsCardModel::Environment::live(state);
    environment.read = [config]() -> std::optional<AppConfig> { return config; };
    environment.ai = {[config] { return config.ai; }, &center, nullptr};
    environment.servicePreflightError = [](const AIConfig&) { return std::optional<std::string>(); };
    environment.streamClient = {};
    environment.streamClient.start = [&answers](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                                AIStreamClient::Callback, AIStreamClient::Callback complete, AIStreamClient::Callback) {
        answers.push_back(std::move(complete));
        return std::make_shared<AIStreamTask>();
    };
    card = std::make_unique<AIShortcutSuggestionsCardView>(state, std::move(environment));
    int reviews = 0;
    card->model().confirmAIPayloadPreview = [&reviews](const AIShortcutPayloadPreview&) { return ++reviews > 0; };
    card->model().loadCandidatesProvider = [] { return std::vector{candidate("u0", "Command 0", 0), candidate("u1", "Command 1", 1)}; };
    card->reloadLocalCandidates();
    card->resize(640, int(card->fittingHeight(640)));
    card->show();
    QApplication::setActiveWindow(card.get());
    QApplication::processEvents();
    card->aiSortButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(card->aiSortButton()->isEnabled());

    QTest::keyClick(card->aiSortButton(), Qt::Key_Space);
    platform::MainLoop::shared().runUntilIdle();
    QApplication::processEvents();
    ASSERT_EQ(reviews, 1);
    ASSERT_TRUE(card->model().isRequestingAI()) << card->model().statusMessage().value_or("");
    ASSERT_EQ(answers.size(), 1u);
    QWidget* focused = card->focusWidget();
    EXPECT_NE(focused, card->localOnlyCheckbox());
    EXPECT_NE(focused, card->statusActionButton());
    QTest::keyClick(focused ? focused : card.get(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(card->model().isRequestingAI()) << "the Space cancelled the request";
    EXPECT_FALSE(card->model().localOnlyMode());

    answers[0](R"([{"candidateID":"u1","pattern":"URD","rationale":"Up and away"}])");
    QApplication::processEvents();
    platform::MainLoop::shared().runUntilIdle();
    QApplication::processEvents();
    ASSERT_FALSE(card->model().isRequestingAI());
    EXPECT_EQ(card->focusWidget(), card->aiSortButton());
    card.reset(); // before the centre and the answers it holds
}

TEST_F(SuggestionsCardTest, ASuggestionMadeIntoAGestureThenUndoneLeavesTheStoreAsBefore) {
    const auto suggestion = candidate("u0", "Toggle Minimap", 0);
    open({suggestion});
    const AppConfig before = manager->config();
    const auto writesBefore = databaseWrites.load();

    card->rowViews()[0]->primaryActionButton()->click();
    auto confirmation = card->activeConfirmationCard();
    ASSERT_TRUE(confirmation) << "Set Gesture opens the confirmation card";
    EXPECT_EQ(confirmation->candidate().candidateID, "u0");
    confirmation->saveClicked();
    ASSERT_TRUE(waitFor([&] { return card->model().lastSavedReceipt().has_value(); }));
    settle();
    EXPECT_NE(manager->config(), before);
    EXPECT_EQ(card->model().statusAction().kind, BannerAction::Kind::undoSave);
    EXPECT_EQ(card->statusActionButton()->text(), "Undo");
    const auto saved = card->model().lastSavedReceipt()->savedRule;
    EXPECT_EQ(card->statusLabel()->text().toStdString(), L10n::tr("ai.suggestions.status.saved_undo", saved.name, GesturePattern::displayArrows(saved.pattern)));
    EXPECT_TRUE(ShortcutLearningStore::shared().fetchSuggestionFeedback().contains(suggestion.feedbackKey)) << "the card recorded the acceptance";

    card->statusActionButton()->click();
    settle();
    EXPECT_EQ(manager->config(), before);
    EXPECT_EQ(storedInFile().profiles, before.profiles);
    EXPECT_GT(databaseWrites.load(), writesBefore);
    EXPECT_FALSE(card->model().lastSavedReceipt());
    EXPECT_FALSE(ShortcutLearningStore::shared().fetchSuggestionFeedback().contains(suggestion.feedbackKey));
    EXPECT_EQ(card->statusLabel()->text().toStdString(), L10n::tr("ai.suggestions.status.undone"));

    // Once only: a second undo writes nothing.
    const auto writesAfter = databaseWrites.load();
    card->undoLastSavedGesture();
    settle();
    EXPECT_EQ(databaseWrites.load(), writesAfter);
}

TEST_F(SuggestionsCardTest, AManualShortcutFromTheLearnedShortcutsWindowGoesThroughTheConfirmationCard) {
    open({});
    card->emptyBox()->findChild<ModernGlassButton*>(QStringLiteral("ai.suggestions.emptyManualRecord"))->click();
    auto manager = card->activeRecordManager();
    ASSERT_TRUE(manager) << "Add Manually… opens the learned-shortcuts window";
    ASSERT_TRUE(manager->onSelectForGestureCreation);
    manager->onSelectForGestureCreation("org.example.editor", "Editor", "Export PDF", *CanonicalShortcutKey(14, 1).shortcutAction());
    auto confirmation = card->activeConfirmationCard();
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(confirmation->candidate().candidateID.starts_with("manual_"));
    EXPECT_EQ(confirmation->candidate().commandTitle, "Export PDF");
    EXPECT_EQ(confirmation->candidate().rationale, "Added manually");
    confirmation->closeCard();
    card.reset();
    EXPECT_FALSE(manager->onSelectForGestureCreation) << "once the card is gone the window makes gestures by itself again";
    manager->closeManager();
    settle();
}

// The learned-shortcuts window and this card say "Pressed N times in 7d": both count the presses
// of the same seven days, not a longer history under the week's words.
TEST_F(SuggestionsCardTest, TheLearnedShortcutsWindowCountsThePressesOfTheWeekItsRowsSpeakOf) {
    auto& store = ShortcutLearningStore::shared();
    const auto command = AppMenuCommand::make("org.example.weekcount", "Week Count", "", {"File", "Print"}, "Print",
                                              CanonicalShortcutKey(35, 1), std::nullopt, true, "");
    const double now = platform::clock().wall();
    for (const double daysAgo : {12.0, 1.0}) store.enqueueObservedCommand(command, false, now - daysAgo * 86400, [] { return true; });
    store.flush(now);
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(state);
    manager->sourceFilterChanged(2);
    const auto& entries = manager->entries();
    const auto row = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.appBundleId == "org.example.weekcount"; });
    ASSERT_NE(row, entries.end());
    EXPECT_EQ(row->evidenceDetail, L10n::tr("ai.suggestions.meta.keyboard_format", 1)) << "the press of twelve days ago is not of this week";
    manager->closeManager();
    settle();
}

// The window lists every shortcut the store kept from the last 30 days; a row's count is still
// the week's its text names, so a shortcut pressed only earlier in the month shows none.
TEST_F(SuggestionsCardTest, TheLearnedShortcutsWindowListsTheMonthAndCountsTheWeek) {
    auto& store = ShortcutLearningStore::shared();
    struct Row {
        const char* bundle;
        std::vector<double> daysAgo;
        std::optional<int> shownCount; // none: not listed
    };
    const Row rows[] = {
        {"org.example.thisweek", {1.0, 2.0, 12.0}, 2},
        {"org.example.thismonth", {12.0, 20.0}, 0},
        {"org.example.longago", {45.0}, std::nullopt},
    };
    const double now = platform::clock().wall();
    for (const auto& row : rows) {
        const auto command = AppMenuCommand::make(row.bundle, "Month Count", "", {"File", "Export"}, "Export", CanonicalShortcutKey(14, 1),
                                                  std::nullopt, true, "");
        for (const double daysAgo : row.daysAgo) store.enqueueObservedCommand(command, false, now - daysAgo * 86400, [] { return true; });
    }
    store.flush(now);
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(state);
    manager->sourceFilterChanged(2);
    for (const auto& row : rows) {
        const auto& entries = manager->entries();
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.appBundleId == row.bundle; });
        if (!row.shownCount) {
            EXPECT_EQ(entry, entries.end()) << row.bundle;
            continue;
        }
        ASSERT_NE(entry, entries.end()) << row.bundle;
        EXPECT_EQ(entry->evidenceDetail, L10n::tr("ai.suggestions.meta.keyboard_format", *row.shownCount)) << row.bundle;
    }
    manager->closeManager();
    settle();
}

TEST_F(SuggestionsCardTest, WhileLearningIsOnTheEmptyStateAsksForShortcutsNotForTheSwitch) {
    writeElsewhere([](AppConfig& config) { config.general.enableKeyboardShortcutLearning = true; });
    open({});
    EXPECT_EQ(card->emptyTitleLabel()->text(), "No repeated actions ready yet");
    EXPECT_TRUE(card->emptyBodyLabel()->text().startsWith("Shortcut learning is on")) << card->emptyBodyLabel()->text().toStdString();
    EXPECT_TRUE(card->emptyEnableLearningButton()->isHidden()) << "nothing to switch on";
    EXPECT_FALSE(card->emptyRecordButton()->isHidden());
    EXPECT_GT(card->emptyRecordButton()->width(), 0);

    writeElsewhere([](AppConfig& config) { config.general.enableKeyboardShortcutLearning = false; });
    card->reloadLocalCandidates();
    EXPECT_TRUE(card->emptyBodyLabel()->text().startsWith("Turn on shortcut learning"));
    EXPECT_FALSE(card->emptyEnableLearningButton()->isHidden());
}

TEST_F(SuggestionsCardTest, TheSettingsWindowsAIPageEmbedsTheCardAndItsLearningButtonOpensTheGeneralPage) {
    SettingsWindow window(state);
    window.switchTo(NavSpace::more, 3, false);
    auto* page = dynamic_cast<AISettingsViewController*>(window.currentPage());
    ASSERT_TRUE(page);
    page->resize(760, 900);
    QApplication::processEvents();
    auto* embedded = dynamic_cast<AIShortcutSuggestionsCardView*>(page->suggestionsCard());
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->objectName(), "ai.suggestions.card");
    EXPECT_EQ(embedded->height(), int(std::ceil(embedded->fittingHeight(embedded->width()))));
    EXPECT_GE(page->documentView()->height(), embedded->y() + embedded->height());

    // Nothing learned in this fresh store: "Enable Shortcut Learning" hands over to the General page.
    ASSERT_FALSE(embedded->emptyEnableLearningButton()->isHidden());
    embedded->emptyEnableLearningButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(window.currentPageID(), SettingsSearchPage::general);
}

TEST_F(SuggestionsCardTest, ClearingTheClickHistoryOnTheGeneralPageEmptiesTheCardOnTheAIPage) {
    registerGeneralSettingsPages();
    PassiveClickAction click;
    click.bundleIdentifier = "org.example.editor";
    click.appName = "Editor";
    click.title = "Delete Line";
    click.role = "AXMenuItem";
    click.isInteractive = true;
    click.shortcut = CanonicalShortcutKey(40, 1 | 2).shortcutAction();
    click.shortcutSource = ClickShortcutSource::axMenu;
    click.menuPath = {"Edit", "Delete Line"};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ClickCoachStore::shared().recordButtonClick(click, 3, false, 604800, platform::clock().wall()).recorded);
    settle();

    SettingsWindow window(state);
    window.switchTo(NavSpace::more, 3, false);
    auto* page = dynamic_cast<AISettingsViewController*>(window.currentPage());
    ASSERT_TRUE(page);
    auto* embedded = dynamic_cast<AIShortcutSuggestionsCardView*>(page->suggestionsCard());
    ASSERT_TRUE(embedded);
    ASSERT_TRUE(waitFor([&] { return embedded->rowViews().size() == 1u; })) << "the clicked command is suggested";

    window.switchTo(NavSpace::more, 0, false);
    auto* general = qobject_cast<GeneralSettingsPage*>(window.currentPage());
    ASSERT_TRUE(general);
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        asked = true;
        for (auto* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    });
    general->clearClickCoachHistoryButton()->click();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(ClickCoachStore::shared().getMiningRecords().empty());
    EXPECT_TRUE(waitFor([&] { QApplication::processEvents(); return embedded->rowViews().empty(); }))
        << "the card still offers the cleared clicks";
    EXPECT_EQ(embedded->bucketSegmentedControl()->segmentButton(0)->text().toStdString(), "To Add (0)");
}

} // namespace
} // namespace morvane::app::testing
