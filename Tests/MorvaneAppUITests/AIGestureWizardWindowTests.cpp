// The AI gesture wizard's window offscreen: opened from the rules page over the real configuration
// store, it walks its four steps and saves one rule that the resolver then returns; a closed wizard
// keeps the typed intent; the action page shows one control per category; a proposed script shows
// its whole command on the review step.
#include "KitTestSupport.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"
#include "MorvaneApp/UI/Settings/Rules/RulesPageDialogs.hpp"
#include "MorvaneApp/UI/Settings/Wizard/AIGestureWizardWindowController.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace morvane::app::testing {
namespace {

// The pattern goes in twice, as the rule's own pattern and inside its mouse-stroke type, so the
// two cannot disagree. The id is random, so two rules built from the same arguments still differ
// by id.
GestureRule makeRule(std::string name, std::string pattern, ActionModel action) {
    return GestureRule::make(UUID::random(), std::move(name), pattern, GestureType::mouseStroke(pattern), std::move(action), true, true);
}

// Puts a real rules page over the base fixture's configuration store, so a wizard opened here is
// owned by the page and saves through the store. The AI is switched off, which makes proposals
// come from keywords and needs no model.
class AIGestureWizardPageTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        // The step texts are compared as English literals, so the language is fixed before the
        // page is built.
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        writeElsewhere([this](AppConfig& config) {
            config.ai.isEnabled = false;
            // The profile starts with two rules on L and R. They are what makes U the suggested
            // stroke later, and what the counts of 2 and 3 stored rules start from.
            config.profiles = {AppProfile{globalID, "Global", "*", {makeRule("Back", "L", ActionModel::window(WindowActionType::leftHalf)),
                                                                    makeRule("Next", "R", ActionModel::window(WindowActionType::rightHalf))},
                                          true}};
        });
        // The order matters: the write has to settle and be applied to the state before the page
        // is built from that state.
        settle();
        state->applyStoredConfiguration();
        GestureRulesPageOptions options;
        // The page gets only a pointer to the measurer, so the measurer must outlive it.
        options.measurer = &measurer;
        // Conflict detection is answered with an empty list, so the page does not depend on which
        // applications run on the test machine.
        options.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
        page = std::make_unique<GestureRulesPage>(state, options);
        page->resize(880, 700);
        page->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The page goes first, while the state and store it was built on are still up. The
        // language manager is shared by the whole process, so its setting is put back for the
        // tests that follow.
        page.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // The add chooser, answered with its AI-guided entry (second while the AI is not ready).
    AIGestureWizardWindowController* openWizard() {
        page->model().addGesture();
        QApplication::processEvents();
        auto* chooser = page->findChild<CreateGestureChooserDialog*>();
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing chooser is
        // recorded as a failure and null is returned. Callers assert on the result before using
        // it.
        EXPECT_TRUE(chooser);
        if (!chooser) return nullptr;
        chooser->buttons().at(1)->click();
        QApplication::processEvents();
        return page->aiWizardController();
    }
    // Sends a press and release at the widget's centre through Qt's event handling, rather than
    // calling the button's own click().
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    // Reads the rules back from the configuration manager and not from the page, so it shows what
    // was really stored. An unknown profile id gives an empty list, which fails a size check
    // instead of crashing.
    std::vector<GestureRule> storedRules() {
        for (const auto& p : manager->config().profiles) {
            if (p.id == globalID) return p.rules;
        }
        return {};
    }

    FixedTextMeasurer measurer;
    UUID globalID = UUID::random();
    // Declared after the measurer, so even without the reset in TearDown it would be destroyed
    // first.
    std::unique_ptr<GestureRulesPage> page;
};

TEST_F(AIGestureWizardPageTest, TheWizardFromTheRulesPageSavesOneRuleThatTheResolverReturns) {
    auto* wizard = openWizard();
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->stepLabel()->text(), QStringLiteral("Step 1 of 4"));
    EXPECT_FALSE(wizard->backButton()->isEnabled());
    // Opening again only brings it forward.
    page->openAIWizard();
    // The pointer is unchanged, so the second call neither replaced the wizard nor lost its state.
    EXPECT_EQ(page->aiWizardController(), wizard);

    // Return in the intent field continues; AI is off here, so the keyword fallback proposes.
    QTest::keyClicks(wizard->intentField(), QStringLiteral("Move the window to the right half"));
    QTest::keyClick(wizard->intentField(), Qt::Key_Return);
    ASSERT_EQ(wizard->model().step(), AIGestureWizardModel::Step::action);
    EXPECT_EQ(wizard->stepLabel()->text(), QStringLiteral("Step 2 of 4"));
    EXPECT_TRUE(wizard->backButton()->isEnabled());
    EXPECT_TRUE(wizard->assistantLabel()->text().contains(QString::fromStdString(L10n::tr("gestures.ai_wizard.ai_disabled"))));
    EXPECT_EQ(wizard->nameField()->text(), QStringLiteral("Move the window to the right half"));
    // Segments follow the order AI, window, system, shortcut, script, so 1 is the window category.
    // Its popup is visible below and the shortcut field is not.
    EXPECT_EQ(wizard->categoryControl()->selectedSegment(), 1);
    EXPECT_EQ(wizard->windowPopUp()->currentIndex(), 2) << "rightHalf";
    EXPECT_TRUE(wizard->windowPopUp()->isVisible());
    EXPECT_FALSE(wizard->shortcutField()->isVisible());

    // The keys are added to the proposed name, giving "... right half now". The edited name must
    // then reach both the review and the stored rule.
    QTest::keyClicks(wizard->nameField(), QStringLiteral(" now"));
    click(wizard->nextButton());
    ASSERT_EQ(wizard->model().step(), AIGestureWizardModel::Step::stroke);
    EXPECT_EQ(wizard->model().selectedPattern(), "U") << "L and R are taken by the profile";
    EXPECT_EQ(wizard->patternPill()->arrowText(), QStringLiteral("↑"));
    click(wizard->nextButton());
    ASSERT_EQ(wizard->model().step(), AIGestureWizardModel::Step::review);
    EXPECT_EQ(wizard->nextButton()->text(), QString::fromStdString(L10n::tr("gestures.ai_wizard.save")));
    ASSERT_EQ(wizard->reviewValues().size(), 4u);
    EXPECT_EQ(wizard->reviewValues()[0]->text(), QStringLiteral("Move the window to the right half now"));
    EXPECT_EQ(wizard->reviewValues()[2]->text(), QStringLiteral("U"));
    // The expected profile name is taken from the store, so the check does not repeat how a
    // display name is formed.
    EXPECT_EQ(wizard->reviewValues()[3]->text(), QString::fromStdString(manager->config().profiles.at(0).displayName()));

    QPointer<AIGestureWizardWindowController> guard(wizard);
    click(wizard->nextButton());
    // The page returns null once the wizard has closed, which need not have happened when the
    // click returns, so this polls. The wizard pointer must not be used after this point.
    ASSERT_TRUE(waitFor([&] { return !page->aiWizardController(); }));
    const auto rules = storedRules();
    // Two starting rules plus the saved one. The new rule is appended, so it is at index 2.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[2].name, "Move the window to the right half now");
    EXPECT_EQ(rules[2].pattern, "U");
    EXPECT_EQ(rules[2].action, ActionModel::window(WindowActionType::rightHalf));
    // A named copy keeps the AI settings alive while the resolver is given their address.
    const auto config = manager->config();
    const auto active = GestureRuleResolver::activeRules(std::nullopt, config.profiles, &config.ai);
    // Matching by id proves that the resolver returns this very rule and not another with the same
    // action.
    EXPECT_TRUE(std::any_of(active.begin(), active.end(), [&](const GestureRule& r) { return r.id == rules[2].id; }));
    QApplication::processEvents();
    EXPECT_EQ(page->cards().size(), 3u) << "the page shows the new rule";

    // The next wizard starts with an empty intent.
    auto* next = openWizard();
    ASSERT_TRUE(next);
    // A saved intent is used up, whereas one left by closing the wizard comes back, as the next
    // test shows.
    EXPECT_EQ(next->intentField()->text(), QString());
    next->closeWizard();
}

TEST_F(AIGestureWizardPageTest, ClosingKeepsTheTypedIntentAndLeavingThePageClosesTheWizard) {
    auto* wizard = openWizard();
    ASSERT_TRUE(wizard);
    // The spaces at both ends are typed on purpose: the kept draft is expected without them, and
    // the reopened field shows the trimmed text.
    QTest::keyClicks(wizard->intentField(), QStringLiteral("  lock the screen  "));
    click(wizard->cancelButton());
    QApplication::processEvents();
    EXPECT_FALSE(page->aiWizardController());
    EXPECT_EQ(page->aiWizardDraftIntent(), "lock the screen");

    wizard = openWizard();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->intentField()->text(), QStringLiteral("lock the screen"));
    // Continue on a blank intent refuses and sends nothing.
    wizard->intentField()->clear();
    click(wizard->nextButton());
    EXPECT_EQ(wizard->model().step(), AIGestureWizardModel::Step::intent);
    EXPECT_EQ(wizard->assistantLabel()->text().toStdString(), L10n::tr("gestures.ai_wizard.intent_required"));
    QTest::keyClicks(wizard->intentField(), QStringLiteral("take a screenshot"));
    // Hiding the page has to close the wizard just as Cancel does, and keep the newer text in
    // place of the first draft.
    page->hide();
    QApplication::processEvents();
    EXPECT_FALSE(page->aiWizardController());
    EXPECT_EQ(page->aiWizardDraftIntent(), "take a screenshot");
    // Neither way of closing stored a rule, so only the two starting ones remain.
    EXPECT_EQ(storedRules().size(), 2u);
}

// ---- The window alone, with a scripted model -------------------------------------------------

class AIGestureWizardWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop is shared by the process and open() posts the scripted answer to it, so it
        // is reset before and after a test to keep queued work from crossing over.
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        // The fixture owns the window through a raw pointer. A test that deletes it early must set
        // it to null, or it would be deleted twice here. Deleting null does nothing.
        delete window;
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
    }
    // Builds a window whose model gives the scripted answer, types an intent and sends it by
    // Return or by a click on Continue. It checks the waiting state, then lets the answer arrive,
    // so callers start from the finished proposal. An earlier window must be deleted first,
    // because the pointer is overwritten.
    void open(std::string answer, bool continueByClick = false) {
        AIGestureWizardModel::Options o;
        AIConfig ai;
        // With the AI enabled and the data transfer acknowledged, the intent goes to the stream
        // client below and not to the keyword fallback.
        ai.isEnabled = true;
        ai.endpoint = "http://127.0.0.1:9/v1";
        ai.modelName = "m";
        ai.hasAcknowledgedDataTransfer = true;
        o.initialConfiguration = ai;
        o.environment = {[ai] { return ai; }, nullptr, nullptr};
        o.profileName = "Global";
        o.streamClient.start = [answer](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                        AIStreamClient::Callback, AIStreamClient::Callback complete, AIStreamClient::Callback) {
            // Only the completion callback is used, with the whole answer at once. Posting it
            // instead of calling it directly leaves a moment in which the model is still thinking,
            // which the checks below need. The answer is captured by value because the task runs
            // later.
            platform::MainLoop::shared().post([complete, answer] { complete(answer); });
            return std::make_shared<AIStreamTask>();
        };
        // The script risk counts as accepted, so saving a script needs no further confirmation in
        // these tests.
        o.scriptRiskAcknowledged = [] { return true; };
        o.acknowledgeScriptRisk = [] {};
        // Records the rule and reports success before returning, so a test can look at the saved
        // list right after the click.
        o.onSave = [this](const GestureRule& rule, AIGestureWizardModel::SaveCompletion done) {
            saved.push_back(rule);
            done(ConfigurationCommitResult::saved());
        };
        window = new AIGestureWizardWindowController(std::move(o));
        window->show();
        // Keyboard focus belongs to the active window, and several tests compare the application's
        // focus widget.
        QApplication::setActiveWindow(window);
        QTest::keyClicks(window->intentField(), QStringLiteral("intent"));
        if (continueByClick) click(window->nextButton());
        else QTest::keyClick(window->intentField(), Qt::Key_Return);
        // These three checks must come before the loop runs, since the answer ends the waiting
        // state. Cancel stays usable so that the wait can be left.
        EXPECT_TRUE(window->model().isThinking());
        EXPECT_FALSE(window->nextButton()->isEnabled());
        EXPECT_TRUE(window->cancelButton()->isEnabled());
        platform::MainLoop::shared().runUntilIdle();
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }

    AIGestureWizardWindowController* window = nullptr;
    std::vector<GestureRule> saved;
};

TEST_F(AIGestureWizardWindowTest, EachCategoryShowsOneControl) {
    open(R"({"name":"Ask","category":"ai","action":"customPrompt","customPrompt":"Explain it","explanation":"An AI instruction."})");
    ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::action);
    EXPECT_EQ(window->assistantLabel()->text(), QStringLiteral("An AI instruction."));
    EXPECT_EQ(window->customPromptField()->text(), QStringLiteral("Explain it"));
    EXPECT_EQ(window->aiPopUp()->currentIndex(), 1);
    // Listed in segment order, so the control at index i belongs to segment i and the loop can
    // compare the two numbers.
    const std::vector<QWidget*> controls = {window->aiPopUp(), window->windowPopUp(), window->systemPopUp(), window->shortcutField(),
                                            window->scriptField()};
    for (int segment = 0; segment < 5; ++segment) {
        click(window->categoryControl()->segmentButton(segment));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(controls[std::size_t(i)]->isVisible(), i == segment) << segment << " " << i;
        // The prompt field accompanies the AI popup, so it shows for segment 0 only, where the
        // popup stands on the custom prompt.
        EXPECT_EQ(window->customPromptField()->isVisible(), segment == 0);
    }
    EXPECT_EQ(window->model().controls.category, 4);
}

TEST_F(AIGestureWizardWindowTest, ReturnAndEnterPressTheFocusedButtonOnce) {
    open(R"({"name":"Big","category":"window","action":"maximize","explanation":"Maximizes."})");
    ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::action);
    int backs = 0;
    QObject::connect(window->backButton(), &QAbstractButton::clicked, window, [&backs] { ++backs; });
    // The rows run in sequence on one window, so each starts from the step the row before it left,
    // and the backs column is a running total. The steps go from action to stroke, back to action,
    // to stroke again, and then stay there for the Shift row.
    const struct {
        QAbstractButton* focused;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        AIGestureWizardModel::Step after;
        int backs;
    } rows[] = {
        {window->nextButton(), Qt::Key_Return, Qt::NoModifier, AIGestureWizardModel::Step::stroke, 0},
        {window->backButton(), Qt::Key_Enter, Qt::KeypadModifier, AIGestureWizardModel::Step::action, 1},
        {window->nextButton(), Qt::Key_Enter, Qt::KeypadModifier, AIGestureWizardModel::Step::stroke, 1},
        // With a modifier it is no Return for a button.
        {window->backButton(), Qt::Key_Return, Qt::ShiftModifier, AIGestureWizardModel::Step::stroke, 1},
    };
    for (const auto& row : rows) {
        row.focused->setFocus();
        QApplication::processEvents();
        // Without the focus in place the key would prove nothing about the focused button, so the
        // test stops here.
        ASSERT_EQ(QApplication::focusWidget(), row.focused);
        QTest::keyClick(row.focused, row.key, row.modifiers);
        QApplication::processEvents();
        EXPECT_EQ(window->model().step(), row.after) << row.focused->objectName().toStdString();
        EXPECT_EQ(backs, row.backs);
    }
    // A held key presses once: its repeats press nothing more.
    window->backButton()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The last argument marks the event as an auto-repeat. The events are built by hand because
    // QTest::keyClick sends a press with its release, not a held key.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(window->backButton(), &press);
    QApplication::sendEvent(window->backButton(), &repeat);
    QApplication::sendEvent(window->backButton(), &repeat);
    // The total was 1 after the table, so only the first press counted. It went from stroke to
    // action; a repeat that also counted would have gone on to the intent step.
    EXPECT_EQ(backs, 2);
    EXPECT_EQ(window->model().step(), AIGestureWizardModel::Step::action);
    // The focused Cancel closes the guide.
    window->cancelButton()->setFocus();
    QTest::keyClick(window->cancelButton(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(saved.empty());
}

// The intent field goes with its page, and the Continue button that was clicked is disabled while
// the model answers: either way the focus must not land on Cancel, or the next Return, meant for
// the action step, would close the guide and lose the proposal.
TEST_F(AIGestureWizardWindowTest, AReturnAfterTheIntentStepDoesNotCancelTheGuide) {
    for (const bool byClick : {false, true}) {
        open(R"({"name":"Big","category":"window","action":"maximize","explanation":"Maximizes."})", byClick);
        ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::action) << byClick;
        QApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), window->cancelButton()) << byClick;
        if (!byClick) {
            EXPECT_EQ(QApplication::focusWidget(), window->nameField());
        }
        // After the click nothing may hold the focus, and the key then goes to the window itself.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focused, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(window->isVisible()) << byClick;
        // Return may move forward or stay, depending on what has the focus. What matters is that
        // it neither closes the guide nor goes back to the intent.
        EXPECT_NE(window->model().step(), AIGestureWizardModel::Step::intent) << byClick;
        // The next round opens a new window into the same pointer, and TearDown deletes whatever
        // is left in it.
        delete window;
        window = nullptr;
    }
}

TEST_F(AIGestureWizardWindowTest, AProposedScriptShowsItsWholeCommandOnTheReview) {
    // The command mixes single and double quotes, a backslash and shell operators, so any lost or
    // altered character shows up. It is put into JSON by the library below, which does the
    // escaping.
    const std::string command =
        "find ~/Downloads -name '*.part' -mtime +7 -delete && notify-send \"Downloads tidied\" && printf '%s\\n' \"$(date)\" >> ~/tidy.log";
    open(nlohmann::json{{"name", "Tidy downloads"}, {"category", "script"}, {"action", command}, {"explanation", "Removes stale partial downloads."}}
             .dump());
    ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::action);
    EXPECT_EQ(window->scriptField()->text().toStdString(), command);
    EXPECT_TRUE(window->scriptField()->isVisible());
    // Two clicks lead from the action step over the stroke step to the review, taking the
    // suggested stroke as it is.
    click(window->nextButton());
    click(window->nextButton());
    ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::review);
    ASSERT_TRUE(window->reviewCommand());
    EXPECT_EQ(window->reviewCommand()->toPlainText().toStdString(), command) << "the whole command, even once acknowledged";
    EXPECT_TRUE(window->reviewCommand()->isReadOnly());
    // Reaching the review must not save anything; only the click below does.
    EXPECT_TRUE(saved.empty());
    click(window->nextButton());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].action, ActionModel::shellScript(command));
    EXPECT_FALSE(window->isVisible());
}

// The intent and gesture-name fields are read by their captions.
TEST_F(AIGestureWizardWindowTest, TheIntentAndNameFieldsAreReadByTheirCaptions) {
    // Returns the name a screen reader would get. A widget without an accessible interface gives a
    // marker text, so the comparison fails with a readable message instead of dereferencing null.
    const auto name = [](QWidget* w) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        return iface ? iface->text(QAccessible::Name).toStdString() : std::string("<no interface>");
    };
    open(R"({"name":"Big","category":"window","action":"maximize","explanation":"Maximizes."})");
    ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::action);
    ASSERT_NE(window->nameField(), nullptr);
    EXPECT_EQ(name(window->nameField()), L10n::tr("gestures.ai_wizard.name_label"));
    click(window->backButton());
    // Both queues are emptied, the application's own main loop and Qt's, so that the step change
    // is finished before the field is looked up.
    platform::MainLoop::shared().runUntilIdle();
    QApplication::processEvents();
    ASSERT_EQ(window->model().step(), AIGestureWizardModel::Step::intent);
    // The intent field goes away with its page, so it is asked for again here and not kept from
    // before.
    ASSERT_NE(window->intentField(), nullptr);
    EXPECT_EQ(name(window->intentField()), L10n::tr("gestures.ai_wizard.intent_label"));
}

} // namespace
} // namespace morvane::app::testing
