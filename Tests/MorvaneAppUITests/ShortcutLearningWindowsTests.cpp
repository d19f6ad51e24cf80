/*
 * Drives the confirmation card and the learned-shortcut manager through their public methods and
 * named child widgets, against stores held in memory. The fixture holds one configuration that
 * both windows read through their environments, so a save made by one step is what the next read
 * returns. A test builds an environment, replaces the callbacks it wants to watch or make fail,
 * constructs the controller, and then acts on it. Callbacks may arrive by way of the event loop,
 * so the tests drain the loop before they check what followed a close. The environments capture
 * their stores by reference or through the fixture, so the stores have to outlive the windows.
 */
#include "Support/StrokeRule.hpp"
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPageSupport.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// The chord the candidate suggests, and also the action the saved rule is compared with, so
// changing it here changes both sides of that check.
const ShortcutAction reopen{{KeyModifier::command, KeyModifier::shift}, 17, "T"};

// A suggestion with more strokes than the card shows. The arrows in "↑→" spell the recommended
// "UR" again, so the recommendation and its seven alternatives come to seven different strokes, of
// which the card keeps five with "UR" in front. Shortening the list below five different strokes
// would break the chip count the first test expects.
ShortcutGestureCandidate candidate() {
    ShortcutGestureCandidate c;
    c.feedbackKey = "k";
    c.appBundleId = "org.example.browser";
    c.appName = "Example Browser";
    c.commandTitle = "Reopen Closed Tab";
    c.menuPath = {"File", "Reopen Closed Tab"};
    c.shortcut = reopen;
    c.canonicalKey = CanonicalShortcutKey(reopen);
    c.evidence = ShortcutCandidateEvidence::keyboardObserved(4, 2, 0);
    c.recommendedPattern = "UR";
    c.alternativePatterns = {"↑→", "UL", "RD", "LU", "DL", "LD", "RU"};
    return c;
}

class ShortcutLearningWindowsTest : public morvane::testing::VirtualTimeTest {
protected:
    // The base class sets up first, because the tests use its loop. The language is remembered
    // before it is switched to English, which the tests need where they compare literal button and
    // message texts.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        stored = AppConfig::defaultConfig();
    }
    // The localization manager is shared by the whole process, so the language has to go back, or
    // tests run later in the same process would find English in force.
    void TearDown() override {
        LocalizationManager::shared().setLanguage(previous_);
        VirtualTimeTest::TearDown();
    }
    // The callbacks capture the fixture itself, so a card built from this environment must be gone
    // before the fixture is. Each read hands out a copy of the stored configuration, and that copy
    // is what the card can later present as the expected state.
    ShortcutConfirmationCardController::Environment cardEnvironment() {
        ShortcutConfirmationCardController::Environment e;
        e.read = [this] { return std::optional<AppConfig>(stored); };
        e.compareAndSave = [this](const AppConfig& expected, const AppConfig& candidate) -> std::optional<ConfigurationEditError> {
            // The whole configuration is compared, not just the part being edited: a difference
            // anywhere since the read refuses the save and leaves the store and the write count as
            // they were.
            if (expected != stored) return ConfigurationEditError::conflict;
            stored = candidate;
            ++writes;
            return std::nullopt;
        };
        e.recordAccepted = [this](const std::string& key) { feedback.push_back(key); };
        return e;
    }
    // The single configuration behind the card and the manager. Tests also edit it directly to
    // stand for changes made elsewhere, which the next read then sees.
    AppConfig stored;
    int writes = 0;
    std::vector<std::string> feedback;

private:
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(ShortcutLearningWindowsTest, ASavedCardBecomesARuleTheResolverReturnsForThatApplication) {
    auto card = std::make_shared<ShortcutConfirmationCardController>(cardEnvironment(), candidate());
    EXPECT_EQ(card->window()->height(), 636) << "no close scope";
    EXPECT_EQ(card->chipIdentifiers().size(), 5u) << "duplicates folded, at most five";
    EXPECT_EQ(card->chipIdentifiers().front(), "UR");
    EXPECT_EQ(card->emphasizedChip(), std::optional<std::string>("UR"));
    int saved = 0, dismissed = 0;
    std::optional<SavedShortcutGestureReceipt> receipt;
    // The order of the callbacks is checked from inside this one: once both have run, the two
    // counters would read 1 and 1 whichever came first.
    card->onSaved = [&](const SavedShortcutGestureReceipt& r) {
        ++saved;
        receipt = r;
        EXPECT_EQ(dismissed, 0) << "onSaved comes before onDismiss";
    };
    card->onDismiss = [&] { ++dismissed; };
    card->saveClicked();
    // Both callbacks are counted only after the loop has run dry, so the test holds whether the
    // card calls them at once or queues them.
    loop().runUntilIdle();
    ASSERT_EQ(saved, 1);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(card->isClosed());
    // The default configuration is expected to have no profile for the example browser, so saving
    // for that application has to add one, and the receipt says so.
    EXPECT_TRUE(receipt->createdProfile);
    // Asking the resolver, and not searching the stored profiles, shows that the rule is in force
    // for the application and not merely written down.
    const auto rules = GestureRuleResolver::activeRules(std::string_view("org.example.browser"), stored.profiles, &stored.ai);
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == receipt->savedRule.id; });
    ASSERT_NE(it, rules.end());
    EXPECT_EQ(it->pattern, "UR");
    EXPECT_EQ(it->action, ActionModel::shortcut(reopen));
    EXPECT_FALSE(feedback.empty()) << "the suggestion is recorded as accepted";
    // The card has closed itself after the save. A further close must be harmless and must not
    // report a second dismissal.
    card->closeCard();
    loop().runUntilIdle();
    EXPECT_EQ(dismissed, 1) << "closes once";
}

TEST_F(ShortcutLearningWindowsTest, ATakenStrokeNeedsTheReplaceCheckAndAChangedStoreKeepsTheCardOpen) {
    const auto taken = GestureRule::make(UUID::random(), "Find", "UR", GestureType::mouseStroke("UR"),
                                         ActionModel::shortcut({{KeyModifier::command}, 3, "F"}), true, true);
    // The existing rule sits in the candidate's own application and uses its recommended stroke
    // "UR" for another chord, so the card opens already in conflict.
    stored.profiles.push_back(AppProfile{UUID::random(), "Example Browser", "org.example.browser", {taken}, true});
    auto card = std::make_shared<ShortcutConfirmationCardController>(cardEnvironment(), candidate());
    auto* save = card->window()->findChild<ModernGlassButton*>(QStringLiteral("shortcutCard.save"));
    auto* check = card->window()->findChild<QCheckBox*>(QStringLiteral("shortcutCard.overwriteCheck"));
    auto* conflict = card->window()->findChild<KitLabel*>(QStringLiteral("shortcutCard.conflict"));
    ASSERT_TRUE(save && check && conflict);
    // The save button depends on the check box while the stroke is taken: disabled at first,
    // enabled once replacing is allowed. The conflict text names the rule that would be lost, here
    // "Find".
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(check->isHidden());
    EXPECT_TRUE(conflict->text().contains(QStringLiteral("Find")));
    check->setChecked(true);
    EXPECT_TRUE(save->isEnabled());
    // Another writer changes the store between the card's read and its write.
    auto environment = cardEnvironment();
    // Refuses whatever it is given, which gives the card the same answer as a store that changed
    // after its read, without having to time a second writer. The stored configuration stays
    // untouched, so it can be compared afterwards.
    environment.compareAndSave = [](const AppConfig&, const AppConfig&) -> std::optional<ConfigurationEditError> {
        return ConfigurationEditError::conflict;
    };
    auto refused = std::make_shared<ShortcutConfirmationCardController>(environment, candidate());
    // Replacing is allowed first, so that the refusal below comes from the store and not from the
    // taken stroke.
    refused->window()->findChild<QCheckBox*>(QStringLiteral("shortcutCard.overwriteCheck"))->setChecked(true);
    const auto before = stored;
    refused->saveClicked();
    EXPECT_FALSE(refused->isClosed());
    EXPECT_EQ(refused->saveErrorMessage(), ConfigurationEditError::conflict.localizedMessage());
    EXPECT_EQ(stored, before);
    // Choosing another stroke clears the error and the permission to replace.
    refused->chooseChip("UL");
    EXPECT_FALSE(refused->saveErrorMessage());
    EXPECT_FALSE(refused->window()->findChild<QCheckBox*>(QStringLiteral("shortcutCard.overwriteCheck"))->isChecked());
    EXPECT_EQ(refused->emphasizedChip(), std::optional<std::string>("UL"));
}

TEST_F(ShortcutLearningWindowsTest, RedrawFreeStrokeAndScopeChangeTheStrokeOnlyWithValidResults) {
    auto c = candidate();
    // "*" stands for no particular application. The card then falls back to the global scope, and
    // asking for the application scope afterwards has no effect.
    c.appBundleId = "*";
    auto card = std::make_shared<ShortcutConfirmationCardController>(cardEnvironment(), c);
    EXPECT_FALSE(card->saveToApp()) << "no application: only Global";
    card->selectScope(true);
    EXPECT_FALSE(card->saveToApp()) << "the application segment is disabled";

    auto app = std::make_shared<ShortcutConfirmationCardController>(cardEnvironment(), candidate());
    app->selectStage(ShortcutConfirmationCardController::StageTab::redraw);
    // A single point has no direction, so the stroke chosen before, "UR", has to survive it.
    app->evaluateRedrawStroke({{10, 10}});
    EXPECT_EQ(app->selectedPattern(), "UR") << "one point changes nothing";
    std::vector<platform::Point> stroke;
    // Eleven points go right from x 10 to 160 at y 20, then ten go down from y 35 to 170 at x 160,
    // which reads as "RD". The second loop starts at 1 so that the corner (160, 20) is not entered
    // twice.
    for (int i = 0; i <= 10; ++i) stroke.push_back({10.0 + i * 15, 20});
    for (int i = 1; i <= 10; ++i) stroke.push_back({160, 20.0 + i * 15});
    app->evaluateRedrawStroke(stroke);
    EXPECT_EQ(app->selectedPattern(), "RD");
    EXPECT_EQ(app->currentTab(), ShortcutConfirmationCardController::StageTab::redraw) << "a new stroke keeps the stage";
    EXPECT_EQ(app->emphasizedChip(), std::optional<std::string>("RD"));
    // Which stroke is picked is left open. The test asks only that it differs from "RD" and is
    // valid, so a change in the order of proposals does not break it.
    app->pickFreeStroke();
    EXPECT_NE(app->selectedPattern(), "RD") << "never proposes the stroke in use";
    EXPECT_TRUE(GesturePattern::isValid(app->selectedPattern()));
}

TEST_F(ShortcutLearningWindowsTest, ACardOverAnOwnerThatGoesFirstOutlivesIt) {
    auto owner = std::make_unique<QWidget>();
    owner->resize(800, 700);
    // The owner must be shown before the card is presented: a top-level widget gets its native
    // window when it is shown, and until then windowHandle() is null and there is nothing for the
    // card's transient parent to match.
    owner->show();
    auto card = std::make_shared<ShortcutConfirmationCardController>(cardEnvironment(), candidate());
    card->present(owner.get());
    EXPECT_TRUE(card->window()->isVisible());
    EXPECT_EQ(card->window()->windowModality(), Qt::WindowModal);
    // A dialog whose transient is its owner: only such a window names its owner to the window manager.
    EXPECT_EQ(card->window()->windowType(), Qt::Dialog);
    ASSERT_TRUE(card->window()->windowHandle());
    EXPECT_EQ(card->window()->windowHandle()->transientParent(), owner->windowHandle());
    // The owner goes while the card is still open. Closing the card afterwards must therefore not
    // reach back to the owner. A Qt child widget would have been deleted along with its parent at
    // this point.
    owner.reset();
    card->closeCard();
    loop().runUntilIdle();
    card.reset(); // its own window, not the owner's child: nothing is deleted twice
}

// Keeps keyboard records and manual entries in separate lists, because clearing the history
// empties the first and leaves the second alone. That split is what the tests of clearing and
// undoing rest on.
struct FakeLearningStore {
    std::vector<ShortcutLearningAggregate> keyboard;
    std::vector<ShortcutLearningAggregate> manual;
    bool failClear = false;
    // Counts attempts, failed ones included, since it goes up before failClear is looked at.
    int clears = 0;
};

// Builds one learned row for the application "Editor" with fixed counts and modifier mask. The
// display text is made from the key code, so key 3 gives "Ctrl+3" and not the letter. Tests that
// need another application or modifier change the result afterwards.
ShortcutLearningAggregate aggregate(std::string command, std::string title, std::uint16_t key, ShortcutEvidenceSource source) {
    ShortcutLearningAggregate a;
    a.appId = "org.example.editor";
    a.appName = "Editor";
    a.commandId = std::move(command);
    a.title = std::move(title);
    a.keyCode = key;
    a.modifierMask = 1;
    a.shortcutDisplay = "Ctrl+" + std::to_string(key);
    a.source = source;
    a.observedCount = 3;
    return a;
}

// The store and the configuration are captured by reference, so changes a test makes later are
// seen at the next read. Both have to be declared before the manager, so that they are destroyed
// after it.
ShortcutLearningManagerWindowController::Environment managerEnvironment(FakeLearningStore& store, AppConfig& config) {
    ShortcutLearningManagerWindowController::Environment e;
    e.readConfiguration = [&config] { return std::optional<AppConfig>(config); };
    e.clickRecords = [] { return std::vector<ShortcutMiningRecord>{}; };
    // Any source other than keyboardObserved is answered with the manual list.
    e.aggregates = [&store](ShortcutEvidenceSource source) {
        return source == ShortcutEvidenceSource::keyboardObserved ? store.keyboard : store.manual;
    };
    // A failure returns before anything is removed, so the list is still whole for a retry. On
    // success the snapshot is filled before the list is emptied, and it carries only the command
    // identifiers, which is all that restoreHistory reads.
    e.clearHistory = [&store]() -> std::expected<ShortcutLearningBackupSnapshot, std::string> {
        ++store.clears;
        if (store.failClear) return std::unexpected(std::string("locked"));
        ShortcutLearningBackupSnapshot snapshot;
        for (const auto& a : store.keyboard) {
            ShortcutLearningBackupSnapshot::CatalogRow row;
            row.commandId = a.commandId;
            snapshot.catalogRows.push_back(row);
        }
        store.keyboard.clear();
        return snapshot;
    };
    // Replaces the list instead of adding to it, so restoring cannot double the rows. The title
    // and key are worked out from the identifier alone: "a" becomes "Find" with key 3, anything
    // else "Print" with key 35. A test that compares the entries before and after an undo must
    // start from exactly these rows.
    e.restoreHistory = [&store](const ShortcutLearningBackupSnapshot& snapshot) {
        store.keyboard.clear();
        for (const auto& row : snapshot.catalogRows)
            store.keyboard.push_back(aggregate(row.commandId, row.commandId == "a" ? "Find" : "Print", row.commandId == "a" ? 3 : 35,
                                               ShortcutEvidenceSource::keyboardObserved));
        return true;
    };
    // Answers every question at once with button 0, which for clearing the history is "Clear
    // History". No dialog opens, so the click handlers run through without waiting.
    e.ask = [](const AlertPresenter::Alert&, std::function<void(int)> answer) { answer(0); };
    // Matches on the command identifier alone and ignores the application. The return value says
    // whether a row really went: an unknown identifier gives false.
    e.deleteCommand = [&store](const std::string&, const std::string& commandId) {
        const auto before = store.manual.size();
        std::erase_if(store.manual, [&](const ShortcutLearningAggregate& a) { return a.commandId == commandId; });
        return store.manual.size() != before;
    };
    // The identifier is "m" plus the title, so "New Tab" is stored as "mNew Tab". Saving the same
    // title twice gives two rows with one identifier, and deleting either removes both. Of the
    // chord only the key code is kept; the modifier mask is the fixed one from aggregate().
    e.saveManual = [&store](const std::string&, const std::string&, const std::string& title, const ShortcutAction& s) {
        store.manual.push_back(aggregate("m" + title, title, s.keyCode, ShortcutEvidenceSource::manualRecorded));
        return true;
    };
    return e;
}

TEST_F(ShortcutLearningWindowsTest, AClearedHistoryUndoneIsWholeAgainAndAFailedClearOffersRetryAndLosesNothing) {
    FakeLearningStore store;
    store.keyboard = {aggregate("a", "Find", 3, ShortcutEvidenceSource::keyboardObserved),
                      aggregate("b", "Print", 35, ShortcutEvidenceSource::keyboardObserved)};
    store.manual = {aggregate("m", "Sidebar", 11, ShortcutEvidenceSource::manualRecorded)};
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(managerEnvironment(store, stored));
    ASSERT_EQ(manager->entries().size(), 3u);
    // A copy of all three rows. Comparing whole entries, and not just their number, also catches
    // an undo that brings rows back changed or in another order.
    const auto before = manager->entries();

    store.failClear = true;
    manager->clearKeyboardRecordsClicked();
    EXPECT_TRUE(manager->offersRetry());
    EXPECT_FALSE(manager->offersUndo());
    EXPECT_EQ(manager->statusText().toStdString(), L10n::tr("shortcut_learning.clear.failed"));
    EXPECT_EQ(manager->entries(), before) << "nothing lost";

    store.failClear = false;
    // The same click that failed now succeeds, so the offer of a retry has to give way to the
    // offer of an undo. Three entries become one, because only the two keyboard rows are cleared.
    manager->clearKeyboardRecordsClicked();
    EXPECT_FALSE(manager->offersRetry());
    EXPECT_TRUE(manager->offersUndo());
    ASSERT_EQ(manager->entries().size(), 1u) << "manual entries stay";
    manager->undoClearClicked();
    EXPECT_FALSE(manager->offersUndo());
    EXPECT_EQ(manager->entries(), before);
    EXPECT_EQ(manager->statusText().toStdString(), L10n::tr("shortcut_learning.undo.success"));
}

TEST_F(ShortcutLearningWindowsTest, ManualEntryFiltersDeletionAndExclusion) {
    FakeLearningStore store;
    store.keyboard = {aggregate("a", "Find", 3, ShortcutEvidenceSource::keyboardObserved)};
    int commits = 0;
    auto environment = managerEnvironment(store, stored);
    // Works like the card's compareAndSave, with a counter that goes up only for accepted writes,
    // so an exclusion that changes nothing can be told from one that saves the same state again.
    environment.commit = [&](const AppConfig& expected, const AppConfig& candidate) -> std::optional<ConfigurationEditError> {
        if (expected != stored) return ConfigurationEditError::conflict;
        stored = candidate;
        ++commits;
        return std::nullopt;
    };
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(environment);
    // Nothing has been entered yet, so the manager must ask for a name and store nothing; the
    // later count of one manual row would show it if it had.
    manager->saveManualClicked();
    EXPECT_EQ(manager->statusText().toStdString(), L10n::tr("shortcut_learning.manual.name_required"));
    manager->setManualEntry(QStringLiteral("New Tab"), ShortcutAction{{KeyModifier::command}, 17, "T"});
    manager->saveManualClicked();
    ASSERT_EQ(store.manual.size(), 1u);
    EXPECT_EQ(manager->entries().size(), 2u);
    // Filter 3 leaves only the manual entries: of the two rows, "New Tab" stays and "Find" is
    // hidden. Deleting it empties the view although the store still has a keyboard record, and the
    // empty label must show.
    manager->sourceFilterChanged(3);
    ASSERT_EQ(manager->entries().size(), 1u);
    EXPECT_EQ(manager->entries()[0].title, "New Tab");
    EXPECT_TRUE(manager->deleteEntry(manager->entries()[0]));
    EXPECT_TRUE(manager->entries().empty());
    // The window is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the label itself was hidden.
    EXPECT_FALSE(manager->window()->findChild<KitLabel*>(QStringLiteral("shortcutManager.emptyLabel"))->isHidden());

    // Back to the keyboard records, so that there is a row to carry the excluded badge. Excluding
    // the application marks its row and does not remove it.
    manager->sourceFilterChanged(2);
    manager->excludeApplication("org.example.editor", "Editor");
    EXPECT_EQ(commits, 1);
    ASSERT_EQ(manager->entries().size(), 1u);
    EXPECT_NE(manager->entries()[0].evidenceDetail.find(L10n::tr("shortcut_learning.badge.excluded")), std::string::npos);
    manager->excludeApplication("org.example.editor", "Editor");
    EXPECT_EQ(commits, 1) << "already excluded: nothing written";
    // "*" means every application and is not one that can be excluded, so nothing is written.
    manager->excludeApplication("*", "Global");
    EXPECT_EQ(commits, 1);
}

// "Make Gesture" (and "Watch Demo") closes the window first; what follows opens after it has closed
// and hangs from the window the manager hung from: the practice window for a shortcut that has a
// rule, the owner's screen when it asked for the shortcut, else the card with a free stroke. With
// the application state gone nothing happens and the window stays open.
TEST_F(ShortcutLearningWindowsTest, MakeGestureClosesTheManagerAndWhatFollowsHangsFromTheWindowItHungFrom) {
    enum class Path { card, owner, practice, stateGone };
    for (const Path path : {Path::card, Path::owner, Path::practice, Path::stateGone}) {
        SCOPED_TRACE(static_cast<int>(path));
        // Each pass starts from a fresh configuration. The practice pass adds a rule for the
        // shortcut, and the pass after it would otherwise find the shortcut already bound.
        stored = AppConfig::defaultConfig();
        FakeLearningStore store;
        store.keyboard = {aggregate("a", "Find", 3, ShortcutEvidenceSource::keyboardObserved)};
        auto environment = managerEnvironment(store, stored);
        bool stateGone = false;
        // The flag is read at each call, so the manager can be built and filled with a
        // configuration present and lose it only just before the action.
        environment.readConfiguration = [&] { return stateGone ? std::nullopt : std::optional<AppConfig>(stored); };
        // Declared ahead of the callbacks because they look at the manager through this variable.
        // It is filled in later, before any of them can run.
        std::shared_ptr<ShortcutLearningManagerWindowController> manager;
        std::vector<std::string> followed;
        QWidget* over = nullptr;
        bool managerClosedFirst = true;
        const auto follows = [&](std::string what, QWidget* parent) {
            followed.push_back(std::move(what));
            over = parent;
            // Once false this stays false, so a single window opened too early fails the pass even
            // if a later one comes at the right time.
            managerClosedFirst = managerClosedFirst && manager->isClosed() && !manager->window()->isVisible();
        };
        std::optional<ShortcutGestureCandidate> opened;
        environment.presentCard = [&](const ShortcutGestureCandidate& c, QWidget* parent) {
            opened = c;
            follows("card", parent);
        };
        std::optional<GestureRule> practised;
        std::string scope;
        environment.presentPractice = [&](GestureRule rule, std::vector<GestureRule>, std::string title, QWidget* parent) {
            practised = rule;
            scope = title;
            follows("practice", parent);
        };
        auto owner = std::make_unique<QWidget>();
        owner->resize(900, 760);
        owner->show();
        manager = std::make_shared<ShortcutLearningManagerWindowController>(environment);
        int dismissed = 0;
        manager->onDismiss = [&] { ++dismissed; };
        manager->present(owner.get());
        ASSERT_TRUE(manager->window()->isVisible());
        EXPECT_EQ(manager->window()->windowType(), Qt::Dialog) << "a dialog whose transient is its owner";
        EXPECT_EQ(manager->window()->windowHandle()->transientParent(), owner->windowHandle());
        // A copy, since the manager closes during the action and its list should not be relied on
        // after that.
        const auto entry = manager->entries().at(0);
        GestureRule bound;
        if (path == Path::practice) {
            // The rule is added after the manager has loaded its rows. It is still found, so
            // createGesture has to read the configuration when it is called and not trust what it
            // read at the start. The stroke "DU" matters less than the action, which is the
            // entry's own shortcut.
            bound = morvane::testing::strokeRule("DU", ActionModel::shortcut(*entry.shortcutAction));
            stored.profiles.front().rules.push_back(bound);
        }
        std::optional<std::string> handedTitle;
        if (path == Path::owner) {
            manager->onSelectForGestureCreation = [&](const std::string&, const std::string&, const std::string& title, const ShortcutAction&) {
                handedTitle = title;
                // The owner's callback is given no parent window, so null is noted here and the
                // parent is not checked on this path.
                follows("owner", nullptr);
            };
        }
        if (path == Path::stateGone) stateGone = true;
        manager->createGesture(entry, *entry.shortcutAction);
        loop().runUntilIdle();
        if (path == Path::stateGone) {
            EXPECT_FALSE(manager->isClosed());
            EXPECT_TRUE(manager->window()->isVisible());
            EXPECT_TRUE(followed.empty());
            continue;
        }
        EXPECT_TRUE(manager->isClosed());
        EXPECT_EQ(dismissed, 1);
        EXPECT_TRUE(managerClosedFirst) << "what follows opens once the window has closed";
        switch (path) {
            case Path::card:
                EXPECT_EQ(followed, std::vector<std::string>{"card"});
                EXPECT_EQ(over, owner.get()) << "the card hangs from the manager's parent, not from the closed manager";
                ASSERT_TRUE(opened);
                EXPECT_EQ(opened->commandTitle, "Find");
                EXPECT_EQ(opened->appBundleId, "org.example.editor");
                EXPECT_TRUE(GesturePattern::isValid(opened->recommendedPattern));
                break;
            case Path::owner:
                EXPECT_EQ(followed, std::vector<std::string>{"owner"});
                EXPECT_EQ(handedTitle, std::optional<std::string>("Find"));
                break;
            case Path::practice:
                EXPECT_EQ(followed, std::vector<std::string>{"practice"});
                EXPECT_EQ(over, owner.get());
                ASSERT_TRUE(practised);
                EXPECT_EQ(practised->id, bound.id);
                EXPECT_EQ(scope, "Editor");
                break;
            case Path::stateGone: break;
        }
    }
}

TEST_F(ShortcutLearningWindowsTest, AButtonWithoutShortcutIsBoundThroughTheClickPanelAndDeletedByItsRecord) {
    FakeLearningStore store;
    ShortcutMiningRecord button;
    button.identityKey = "u1";
    button.bundleId = "org.example.editor";
    button.title = "  Export  ";
    button.clickCount = 4;
    auto environment = managerEnvironment(store, stored);
    // The same record comes back at every read, even after its deletion has been accepted. The row
    // is therefore still there for the Add Shortcut step further down.
    environment.clickRecords = [&button] { return std::vector{button}; };
    std::vector<std::string> deleted;
    environment.deleteClickRecord = [&](const std::string& key) {
        deleted.push_back(key);
        return true;
    };
    // Stands for a store that refuses the shortcut, so that the click on the row's button has to
    // end in the failure message.
    environment.attachClickShortcut = [](const std::string&, const ShortcutAction&) { return false; };
    std::optional<CapturedClickAction> bound;
    environment.presentClickBind = [&](const CapturedClickAction& action, platform::Point) { bound = action; };
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(environment);
    ASSERT_EQ(manager->entries().size(), 1u);
    EXPECT_TRUE(manager->entries()[0].isUnmappedClick);
    // A click without a shortcut has no chord to make a gesture for, so its row offers the click
    // binding in place of the usual button.
    EXPECT_TRUE(manager->window()->findChild<QWidget*>(QStringLiteral("shortcutManager.row.0.bindClickGesture")));
    EXPECT_FALSE(manager->window()->findChild<QWidget*>(QStringLiteral("shortcutManager.row.0.createGesture")));
    EXPECT_TRUE(manager->deleteEntry(manager->entries()[0]));
    EXPECT_EQ(deleted, std::vector<std::string>{"u1"});
    std::vector<std::string> attached;
    // Takes the place of the modal prompt and hands back a chord at once, so the click does not
    // stop to wait for a person.
    manager->promptShortcutForAttach = [](const ShortcutMiningRecord&) { return std::optional(ShortcutAction{{KeyModifier::command}, 14, "E"}); };
    auto* add = manager->window()->findChild<ModernGlassButton*>(QStringLiteral("shortcutManager.row.0.attachShortcut"));
    ASSERT_TRUE(add);
    add->click();
    loop().runUntilIdle();
    EXPECT_EQ(manager->statusText().toStdString(), L10n::tr("shortcut_learning.manual.save_failed")) << "the store refused: said so";
    manager->bindClickGesture(button);
    ASSERT_TRUE(bound);
    // The title arrives without the blanks around it, "  Export  " becoming "Export". The record
    // sets no application name, and the one expected is the last part of "org.example.editor".
    EXPECT_EQ(bound->title, "Export");
    EXPECT_EQ(bound->role, "AXButton");
    EXPECT_EQ(bound->appName, "editor");
    EXPECT_TRUE(manager->isClosed());
}

// The Add Shortcut prompt warns of a chord the window hotkeys also use, as every recorder does, and
// still adds it; the hint ends on the recorded chord.
TEST_F(ShortcutLearningWindowsTest, TheAddShortcutPromptWarnsOfAWindowHotkeyAndStillAddsIt) {
    FakeLearningStore store;
    stored.general.enableWindowShortcuts = true;
    stored.general.windowSnapPreset = "Magnet";
    const auto leftHalf = *ShortcutParser::shortcutAction(123, {KeyModifier::control, KeyModifier::option});
    // The expected text comes from the same function the settings use, so the test follows its
    // wording. The check that there is a warning at all keeps the later comparisons from being
    // about nothing.
    const auto warning = windowHotkeyConflictWarning(leftHalf, [this] { return stored; });
    ASSERT_TRUE(warning);
    ShortcutMiningRecord button;
    button.identityKey = "u1";
    button.bundleId = "org.example.editor";
    button.title = "Dock Left";
    auto environment = managerEnvironment(store, stored);
    environment.clickRecords = [&button] { return std::vector{button}; };
    std::optional<ShortcutAction> attached;
    environment.attachClickShortcut = [&](const std::string&, const ShortcutAction& s) {
        attached = s;
        return true;
    };
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(environment);
    std::optional<QString> seenConflict, hintAfterConflict;
    // Queued before the button is clicked, because the click opens a modal dialog and this step
    // has to run inside that dialog's event loop. A failed ASSERT in here leaves only the lambda,
    // not the test.
    QTimer::singleShot(0, [&] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        auto* recorder = dialog->findChild<ShortcutRecorderField*>(QStringLiteral("shortcutManager.attachRecorder"));
        ASSERT_TRUE(recorder);
        // The handler already in place is kept and called first, since it is the one that updates
        // the hint. Looking at the labels before it ran would find the old text, and dropping it
        // would leave the hint unchanged.
        recorder->onConflictChanged = [&, previous = recorder->onConflictChanged](const std::optional<QString>& m) {
            if (previous) previous(m);
            for (auto* label : dialog->findChildren<KitLabel*>())
                if (label->text() == m.value_or(QString())) hintAfterConflict = label->text();
        };
        recorder->setRecordedShortcut(leftHalf);
        seenConflict = recorder->conflictMessage();
        for (auto* b : dialog->findChildren<ModernGlassButton*>())
            if (b->text().toStdString() == L10n::tr("shortcut_learning.manual.save")) b->click();
    });
    auto* add = manager->window()->findChild<ModernGlassButton*>(QStringLiteral("shortcutManager.row.0.attachShortcut"));
    ASSERT_TRUE(add);
    add->click();
    loop().runUntilIdle();
    EXPECT_EQ(seenConflict, std::optional<QString>(QString::fromStdString(*warning)));
    EXPECT_EQ(hintAfterConflict, std::optional<QString>(QString::fromStdString(*warning))) << "the hint line says it first";
    ASSERT_TRUE(attached) << "a warning does not keep the chord out";
    EXPECT_EQ(*attached, leftHalf);
}

// What the window says is what it does: clearing asks in words that say the manual entries stay
// and it can be undone, both of which hold; the rows and filters read as their actions.
TEST_F(ShortcutLearningWindowsTest, TheClearQuestionSaysWhatClearingKeepsAndTheRowsNameTheirActions) {
    FakeLearningStore store;
    store.keyboard = {aggregate("a", "Find", 3, ShortcutEvidenceSource::keyboardObserved)};
    store.manual = {aggregate("m", "Sidebar", 11, ShortcutEvidenceSource::manualRecorded)};
    auto environment = managerEnvironment(store, stored);
    AlertPresenter::Alert asked;
    // Keeps the question for the checks below and then agrees to it, so the words and their effect
    // come from the same click.
    environment.ask = [&asked](const AlertPresenter::Alert& alert, std::function<void(int)> answer) {
        asked = alert;
        answer(0);
    };
    auto manager = std::make_shared<ShortcutLearningManagerWindowController>(environment);
    // A missing button gives "(none)", which fails the comparison with a readable text instead of
    // ending the run on a null pointer.
    const auto text = [&manager](const QString& name) {
        auto* button = manager->window()->findChild<QAbstractButton*>(name);
        return button ? button->text().toStdString() : std::string("(none)");
    };
    EXPECT_EQ(text(QStringLiteral("shortcutManager.row.0.createGesture")), "Make Gesture");
    EXPECT_EQ(text(QStringLiteral("shortcutManager.row.0.excludeApp")), "Exclude App");
    auto* clickFilter = manager->window()->findChild<EditorSegmentedControl*>(QStringLiteral("shortcutManager.clickFilter"));
    ASSERT_TRUE(clickFilter);
    // One keyboard record and one manual entry make 2. Both have a shortcut and there are no click
    // records, so the last segment counts 0.
    EXPECT_EQ(clickFilter->segmentButton(0)->text().toStdString(), "All Records (2)");
    EXPECT_EQ(clickFilter->segmentButton(1)->text().toStdString(), "Shortcut Found (2)");
    EXPECT_EQ(clickFilter->segmentButton(2)->text().toStdString(), "Buttons Without Shortcut (0)");

    manager->clearKeyboardRecordsClicked();
    EXPECT_EQ(asked.message, "Clear Shortcut Learning History?");
    EXPECT_EQ(asked.informativeText,
              "This removes automatically collected shortcut counts while keeping your manual entries. You can undo right afterward.");
    // Fatal, because the next line indexes the list. Button 0 is also the one the test answered
    // with, so its title must be the one that clears.
    ASSERT_FALSE(asked.buttons.empty());
    EXPECT_EQ(asked.buttons[0], "Clear History");
    EXPECT_EQ(manager->statusText().toStdString(), "Shortcut learning history cleared.");
    ASSERT_EQ(manager->entries().size(), 1u) << "the manual entry stays, as the question said";
    EXPECT_EQ(manager->entries()[0].title, "Sidebar");
    EXPECT_TRUE(manager->offersUndo()) << "and it can be undone, as it said";
    manager->undoClearClicked();
    EXPECT_EQ(manager->statusText().toStdString(), "Restored the cleared shortcut records.");
}

// A learned row counts as bound only by a rule in force in its application: a global rule whose
// stroke the application's own profile takes for something else does not run there, so the row
// still offers to make a gesture for it.
TEST_F(ShortcutLearningWindowsTest, ARowIsBoundOnlyByARuleInForceInItsApplication) {
    constexpr std::uint16_t leftArrow = 123, upArrow = 126;
    constexpr std::uint32_t alt = 4;
    struct Row {
        const char* name;
        const char* app;
        std::uint16_t key;
        // Switches off the rule for stroke "L" in the Files profile before the manager is built. A
        // disabled rule no longer takes the stroke, so the global Back runs there again and the
        // row reads "Watch Demo" instead of "Make Gesture".
        bool filesBackStrokeOff;
        const char* expected;
    };
    const Row rows[] = {
        {"Alt+Left in Files, whose own rule takes the stroke of the global Back", "com.apple.finder", leftArrow, false, "Make Gesture"},
        {"Alt+Up in Files, its own parent-folder rule", "com.apple.finder", upArrow, false, "Watch Demo"},
        {"Alt+Left in an application without a profile: the global Back", "org.example.editor", leftArrow, false, "Watch Demo"},
        {"Alt+Left in Files with its own rule of that stroke switched off", "com.apple.finder", leftArrow, true, "Watch Demo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The cases lean on the rules of the factory configuration, such as the Files rule for
        // "L". It is rebuilt for each row because the last case changes one of them.
        stored = AppConfig::makeFactoryDefault();
        if (row.filesBackStrokeOff) {
            auto files = std::ranges::find(stored.profiles, std::string("com.apple.finder"), &AppProfile::bundleIdentifier);
            ASSERT_NE(files, stored.profiles.end());
            auto own = std::ranges::find(files->rules, std::string("L"), &GestureRule::pattern);
            ASSERT_NE(own, files->rules.end());
            own->isEnabled = false;
        }
        FakeLearningStore store;
        // Every case uses the title "Back", even the one for Alt+Up, so the answer has to come
        // from the application and the chord and not from the name.
        auto learned = aggregate("m", "Back", row.key, ShortcutEvidenceSource::manualRecorded);
        learned.appId = row.app;
        learned.appName = std::string(row.app) == "com.apple.finder" ? "Files" : "Editor";
        learned.modifierMask = alt;
        learned.shortcutDisplay = "Alt+";
        store.manual = {learned};
        auto manager = std::make_shared<ShortcutLearningManagerWindowController>(managerEnvironment(store, stored));
        // The button keeps this object name whichever text it shows, so one lookup serves both
        // answers.
        auto* button = manager->window()->findChild<QAbstractButton*>(QStringLiteral("shortcutManager.row.0.createGesture"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text().toStdString(), row.expected);
    }
}

// A manual entry is offered first for the application the person was in before opening the
// window from the settings, which are in front by then: the one remembered from launch on.
TEST_F(ShortcutLearningWindowsTest, AManualEntryIsOfferedForTheApplicationUsedBeforeTheSettings) {
    // Installed for the whole process, so it is taken out again at the end of the test, after the
    // manager has gone.
    auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    const auto editor = desktop->addApplication({.bundleIdentifier = "org.example.sketch", .name = "Sketch Pad"});
    desktop->activateApplication(editor);
    loop().runUntilIdle();
    general_page::sharedFrontmostTracker().refresh(); // as from launch on
    // Brings this process to the front, as opening the settings does. If the manager looked only
    // at the frontmost application now, it would find its own process and not the sketch program.
    desktop->activateApplication(desktop->ownPid()); // the settings window in front
    loop().runUntilIdle();
    // The live environment is used so that the remembered application reaches the manager as it
    // does in the running program. Only the configuration is replaced, and watching the stores is
    // switched off.
    auto environment = ShortcutLearningManagerWindowController::Environment::live({});
    environment.readConfiguration = [this] { return std::optional<AppConfig>(stored); };
    environment.observeStores = nullptr;
    {
        // The inner block ends the manager's life before the virtual desktop is uninstalled below.
        ShortcutLearningManagerWindowController manager(environment);
        auto* popUp = manager.window()->findChild<QComboBox*>();
        ASSERT_TRUE(popUp);
        // Entry 1 is read next, so the list must have at least two. The remembered application has
        // to be both listed there and already selected.
        ASSERT_GE(popUp->count(), 2);
        EXPECT_EQ(popUp->itemText(1).toStdString(), "Sketch Pad");
        EXPECT_EQ(popUp->currentIndex(), 1);
    }
    platform::install({});
}

} // namespace
} // namespace morvane::app
