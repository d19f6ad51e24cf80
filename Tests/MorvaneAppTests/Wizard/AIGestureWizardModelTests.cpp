// The AI gesture wizard without its window: the keyword fallback in four languages, the model's
// answer read and checked, the shortest free stroke, each step's refusals, the script review and
// its one-time risk question, and the staleness rules of the request (a replaced, abandoned or
// invalidated request changes nothing). The model's requests go to a scripted client here and to
// a local HTTP server through the real AI client at the end.
#include "MorvaneAppTests/AIAnswer/AIAnswerTestSupport.hpp"

#include "MorvaneApp/AppState/Wizard/AIGestureWizardModel.hpp"
#include "MorvaneCore/AI/GesturePatternSelector.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Learning/BehaviorBrief.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"
#include "Support/LocalHttpServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace morvane::app {
namespace {

using Step = AIGestureWizardModel::Step;
using Category = AIGestureSuggestion::Category;
using morvane::testing::LocalHttpServer;

// Makes a mouse stroke rule, by default an enabled one that maximizes. The pattern is stored just
// as given, so a test can hand the wizard spellings such as "d" or "↑" and see how it reads them.
GestureRule strokeRule(std::string pattern, ActionModel action = ActionModel::window(WindowActionType::maximize), bool enabled = true) {
    return GestureRule::make(UUID::random(), "", pattern, GestureType::mouseStroke(pattern), std::move(action), enabled);
}

// One request the wizard sent, kept unanswered. The test calls complete or error when it likes,
// even after the request went stale, and looks at the task to see whether the wizard cancelled it.
struct Call {
    std::string content;
    std::string prompt;
    AIConfig config;
    AIStreamClient::Callback complete;
    AIStreamClient::Callback error;
    std::shared_ptr<AIStreamTask> task;
};

// Runs the wizard against scripted surroundings: the lists, flags and counters below are both what
// the wizard reads and what it leaves behind. A test changes them between steps and then drives
// the wizard through its public calls.
class AIGestureWizardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop is shared by the whole process, so work queued by an earlier test is
        // thrown away before this one begins.
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        // The model goes first, while the members its callbacks use still exist, and before the
        // loop is reset, so whatever it leaves queued is dropped too.
        model.reset();
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
    }

    // The callbacks capture the fixture and read its members when called, so a change to rules,
    // nextSave or acceptRisk takes effect on an open wizard. The initial configuration is the
    // exception: it is taken from current when this method runs, so a test that wants another one
    // sets it before open().
    AIGestureWizardModel::Options options() {
        AIGestureWizardModel::Options o;
        o.initialConfiguration = current;
        o.rulesSource = [this] { return rules; };
        o.profileName = "Global";
        o.environment = {[this] { return current; }, &center, nullptr};
        // Replaces the network. The history and the token callback are ignored, so an answer
        // arrives whole through complete and never piece by piece.
        o.streamClient.start = [this](const AIModelContent& content, const std::string& prompt, const std::vector<AIChatMessage>&,
                                      const AIConfig& config, AIStreamClient::Callback, AIStreamClient::Callback complete,
                                      AIStreamClient::Callback error) {
            auto task = std::make_shared<AIStreamTask>();
            // Content that is not text is recorded as an empty string rather than failing here.
            const auto* text = std::get_if<AIModelContent::Text>(&content.value);
            // Nothing is answered at this point: the callbacks are stored for the test. The task
            // stored is the one returned, so a cancellation by the wizard can be seen from the
            // test.
            calls.push_back({text ? text->text : "", prompt, config, std::move(complete), std::move(error), task});
            return task;
        };
        o.onSave = [this](const GestureRule& rule, AIGestureWizardModel::SaveCompletion completion) {
            // Recorded before the result is known, so a rejected attempt is in the list too; a
            // rejection followed by a success leaves two entries.
            saved.push_back(rule);
            // Answers inside the call, so the outcome of a save can be checked right after
            // handleNext() without running the loop.
            completion(nextSave);
        };
        o.onDismiss = [this] { ++dismissals; };
        o.scriptRiskAcknowledged = [this] { return acknowledged; };
        o.acknowledgeScriptRisk = [this] { acknowledged = true; };
        // Counts the question and answers it at once with the value acceptRisk has at that moment.
        o.confirmScriptRisk = [this](std::function<void(bool)> answer) {
            ++riskQuestions;
            answer(acceptRisk);
        };
        return o;
    }
    // Replaces any earlier wizard with a new one at the intent step. The fixture's lists and
    // counters are not reset, so a test that opens a second wizard clears what it wants to count
    // afresh.
    void open() {
        model = AIGestureWizardModel::make(options());
        model->onBeep = [this] { ++beeps; };
    }
    void run() { platform::MainLoop::shared().runUntilIdle(); }
    // Continue on the intent step with the text, the model answering `answer`.
    void ask(const std::string& intent, const std::string& answer) {
        model->setIntentText(intent);
        model->handleNext();
        // With AI switched off or refused beforehand no request is sent, and calls.back() on an
        // empty list would be undefined. The assertion leaves this helper only, not the test that
        // called it.
        ASSERT_FALSE(calls.empty());
        calls.back().complete(answer);
        // Completing a request merely queues its answer; the wizard takes it in when the loop
        // runs.
        run();
    }
    static std::string text(const char* key) { return L10n::tr(key); }
    // A sentence as it reads inside brackets: without its closing full stop.
    static std::string withoutFinalStop(std::string sentence) {
        // The ideographic full stop takes three bytes in UTF-8, so the cut uses the length of the
        // stop that matched. At most one stop is removed, and a sentence without one comes back
        // whole.
        for (std::string_view stop : {std::string_view("."), std::string_view("。")}) {
            if (sentence.ends_with(stop)) return sentence.substr(0, sentence.size() - stop.size());
        }
        return sentence;
    }

    // A configuration that passes the checks made before a request, with the assistants switched
    // on. Tests spoil one field of it to get a particular refusal.
    AIConfig current = [] {
        auto config = testing::readyAIConfig();
        config.enableAIAssistants = true;
        return config;
    }();
    // The wizard holds a pointer to this centre. Being declared before the model, it is destroyed
    // after it.
    platform::NotificationCenter center;
    std::vector<GestureRule> rules;
    std::vector<Call> calls;
    std::vector<GestureRule> saved;
    // What the next save reports back; set it to a rejection to keep the wizard open.
    ConfigurationCommitResult nextSave = ConfigurationCommitResult::saved();
    // Belongs to the fixture and not to the wizard, so an acknowledgement given in one wizard
    // holds for the next one opened in the same test.
    bool acknowledged = false;
    bool acceptRisk = true;
    int riskQuestions = 0;
    int dismissals = 0;
    int beeps = 0;
    // Declared last and so destroyed first, ahead of everything its callbacks refer to.
    std::shared_ptr<AIGestureWizardModel> model;
};

TEST_F(AIGestureWizardModelTest, TheKeywordFallbackInFourLanguages) {
    open();
    // When an intent is not understood, the category and action still hold the default proposal,
    // window and maximize. The flag is then the one thing that tells it from a real request to
    // maximize.
    struct Case {
        const char* intent;
        Category category;
        const char* action;
        bool understood;
    };
    // Many rows pair up to pin the order of the rules or the edge of a word. "close all tabs"
    // closes all windows because "all" is tried before "tab", whereas "close tabs" gives Cmd+W.
    // "Lock the screen" locks, whereas "Unlock" and "set the clock" contain the same letters and
    // are not understood.
    const std::vector<Case> cases = {
        {"Snap to the left half and maximize", Category::window, "leftHalf", true}, // rule 1 wins
        {"窗口放到右半屏", Category::window, "rightHalf", true},
        {"ウィンドウを最大化", Category::window, "maximize", true},
        {"最小化", Category::window, "minimize", true},
        {"close all tabs", Category::window, "closeAll", true}, // all before tab
        {"close this tab", Category::shortcut, "Cmd+W", true},
        {"Close the project window", Category::window, "closeWindow", true},
        {"close the workspace tab", Category::shortcut, "Cmd+W", true}, // the tab word skips rule 6
        {"关闭窗口", Category::window, "closeWindow", true},
        {"关闭标签页", Category::shortcut, "Cmd+W", true},
        {"關閉分頁", Category::shortcut, "Cmd+W", true},
        {"タブを閉じる", Category::shortcut, "Cmd+W", true},
        {"Go to the left space", Category::system, "switchSpaceLeft", true},
        {"右のスペースへ", Category::system, "switchSpaceRight", true},
        {"切换桌面", Category::system, "switchSpaceRight", true},
        {"move to the left desktop", Category::system, "showDesktop", true}, // "desktop" is no space word
        {"Lock the screen", Category::system, "lockScreen", true},
        {"螢幕鎖定", Category::system, "lockScreen", true},
        // A bare desktop takes no screenshot: the keyword proposes nothing it cannot run.
        {"スクリーンショット", Category::window, "maximize", false},
        {"Refresh the page", Category::shortcut, "Cmd+R", true},
        {"ページを再読み込み", Category::shortcut, "Cmd+R", true},
        // A Latin keyword is a whole word, plural or not: "all" is not in "small", "lock" not in
        // "unlock" or "clock".
        {"Unlock", Category::window, "maximize", false},
        {"set the clock", Category::window, "maximize", false},
        {"close the small window", Category::window, "closeWindow", true},
        {"close all windows", Category::window, "closeAll", true},
        {"close tabs", Category::shortcut, "Cmd+W", true},
        {"关闭tab", Category::shortcut, "Cmd+W", true},
        // An intent that negates its verb is not understood, never turned into that very action.
        {"Don't lock the screen", Category::window, "maximize", false},
        {"Don\u2019t lock the screen", Category::window, "maximize", false},
        {"do not maximize", Category::window, "maximize", false},
        {"never close all tabs", Category::window, "maximize", false},
        {"不要关闭窗口", Category::window, "maximize", false},
        {"別鎖定螢幕", Category::window, "maximize", false},
        {"ロックしないで", Category::window, "maximize", false},
        {"open my mail", Category::window, "maximize", false},
        {"", Category::window, "maximize", false},
    };
    for (const auto& c : cases) {
        const auto local = model->localSuggestion(c.intent);
        EXPECT_EQ(local.suggestion.category, c.category) << c.intent;
        EXPECT_EQ(local.suggestion.action, c.action) << c.intent;
        EXPECT_EQ(local.understood, c.understood) << c.intent;
        EXPECT_EQ(local.suggestion.name, c.intent) << "the name is the intent as typed";
        EXPECT_EQ(local.suggestion.explanation, text("gestures.ai_wizard.action_prompt"));
        // The keyword fallback never proposes an instruction for the AI in these cases, so this
        // field stays empty.
        EXPECT_FALSE(local.suggestion.customPrompt);
    }
    // The fallback's shortcuts become the Ctrl chords the rules post.
    ASSERT_TRUE(AIGestureWizardModel::readShortcutText("Cmd+W"));
    // The whole list is compared, so an extra modifier would fail as well as a missing one.
    EXPECT_EQ(AIGestureWizardModel::readShortcutText("Cmd+W")->modifiers, std::vector<KeyModifier>{KeyModifier::command});
}

// Where the desktop can take an area screenshot, the keyword proposes it, and the prompt offers it.
TEST_F(AIGestureWizardModelTest, TheScreenshotIsProposedWhereTheDesktopTakesOne) {
    // Screenshot support is declared and the desktop installed before the wizard is opened, so the
    // wizard finds the command available from its first look.
    auto desktop = platform::VirtualDesktop::create();
    desktop->virtualSystemControl()->setSupported(platform::SystemControl::Command::captureScreenshotArea, true);
    desktop->install();
    open();
    for (const char* intent : {"スクリーンショット", "take a screenshot", "截图"}) {
        const auto local = model->localSuggestion(intent);
        EXPECT_TRUE(local.understood) << intent;
        EXPECT_EQ(local.suggestion.category, Category::system) << intent;
        EXPECT_EQ(local.suggestion.action, "screenshot") << intent;
    }
    model->setIntentText("x");
    // The prompt is put together when Continue sends the request, so this click is what makes it
    // available to read.
    model->handleNext();
    ASSERT_EQ(calls.size(), 1u);
    const auto& prompt = calls[0].prompt;
    // Cuts out the one line with the system actions, so that a word found elsewhere in the prompt
    // does not count. If the heading were missing, find would give npos and substr would throw,
    // which fails the test.
    const auto systemLine = prompt.substr(prompt.find("Allowed system action values: "));
    const auto system = systemLine.substr(0, systemLine.find('\n'));
    EXPECT_NE(system.find("screenshot"), std::string::npos) << system;
    EXPECT_EQ(system.find("missionControl"), std::string::npos) << "what the desktop still lacks stays out";
    // The installed desktop is shared by the process; putting an empty one in its place keeps this
    // screenshot support from reaching later tests.
    platform::install({});
}

TEST_F(AIGestureWizardModelTest, TheShortestFreeStrokeWithTheProfilesStrokesTaken) {
    open();
    // With no rules at all the first stroke in the order U, D, L, R is proposed.
    EXPECT_EQ(model->localSuggestion("open my mail").suggestion.pattern, std::optional<std::string>("U"));
    // A disabled rule blocks its stroke; a rule of an AI kind this build does not offer does not;
    // a trackpad rule has no stroke.
    rules = {strokeRule("U", ActionModel::window(WindowActionType::maximize), false), strokeRule("d"), strokeRule("L"),
             strokeRule("R", ActionModel::ai(AIActionType::circleToSearch))};
    // The result keeps the order of the rules and reads the lower case "d" as D. The R of the
    // circleToSearch rule is missing, which leaves that stroke free.
    EXPECT_EQ(model->occupiedPatterns(), (std::vector<std::string>{"U", "D", "L"}));
    EXPECT_EQ(model->localSuggestion("x").suggestion.pattern, std::optional<std::string>("R"));
    // The question accepts an arrow as well as a letter: "↑" is the same stroke as U.
    EXPECT_TRUE(model->isPatternOccupied("↑"));
    EXPECT_FALSE(model->isPatternOccupied("R"));

    // The stroke step prefers the model's pattern only among the shortest free ones.
    rules.push_back(strokeRule("R"));
    // The answer wishes for LR at a time when U, D, L and R are all taken, the last one now by a
    // window rule, so two letters is the shortest length left.
    ask("x", R"({"name":"N","category":"window","action":"center","explanation":"e","pattern":"LR"})");
    model->handleNext();
    ASSERT_EQ(model->step(), Step::stroke);
    EXPECT_EQ(model->selectedPattern(), "LR") << "every one-letter stroke is taken; the preferred one is of the shortest free length";
    EXPECT_EQ(model->suggestion()->pattern, std::optional<std::string>("LR"));
    // With the same strokes taken and no wish given, the selector picks UD. The LR above therefore
    // came from the model's answer and not from the default order.
    EXPECT_EQ(GesturePatternSelector::bestAvailable(model->occupiedPatterns(), std::nullopt), std::optional<std::string>("UD"));
    // With U free again a longer preferred stroke is not taken.
    model->handleBack();
    // The free strokes are worked out again on each entry to the step, so going back, freeing U
    // and continuing is enough to change the choice.
    rules = {strokeRule("D"), strokeRule("L"), strokeRule("R")};
    model->handleNext();
    EXPECT_EQ(model->selectedPattern(), "U");

    // Every pattern of one to four letters taken: nothing is chosen and Continue refuses.
    rules.clear();
    // Fills the space of strokes: 4 of one letter, 12 of two, 36 of three and 108 of four, 160 in
    // all.
    for (const char* a : {"U", "D", "L", "R"}) {
        rules.push_back(strokeRule(a));
        for (const char* b : {"U", "D", "L", "R"}) {
            // A letter is never followed by itself, here or at the deeper levels. The search must
            // keep to the same rule, or it would find "UU" free and the check below would fail.
            if (std::string(a) == b) continue;
            rules.push_back(strokeRule(std::string(a) + b));
            for (const char* c : {"U", "D", "L", "R"}) {
                if (std::string(b) == c) continue;
                rules.push_back(strokeRule(std::string(a) + b + c));
                for (const char* d : {"U", "D", "L", "R"}) {
                    if (std::string(c) != d) rules.push_back(strokeRule(std::string(a) + b + c + d));
                }
            }
        }
    }
    EXPECT_FALSE(model->localSuggestion("x").suggestion.pattern);
    model->handleBack();
    model->handleNext();
    // No free stroke is shown as an empty pattern with an explanation; the wizard still enters the
    // step, so the person can go back.
    EXPECT_EQ(model->selectedPattern(), "");
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.no_pattern_available"));
    // Set to zero so that the count below belongs to the next Continue alone.
    beeps = 0;
    model->handleNext();
    EXPECT_EQ(model->step(), Step::stroke);
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.stroke_required"));
    EXPECT_EQ(beeps, 1);
}

TEST_F(AIGestureWizardModelTest, TheAnswerIsReadFromTheFirstBraceToTheLastAndCheckedFieldByField) {
    // An answer, whether it should be accepted, and if not, which reason the fallback names.
    struct Case {
        const char* answer;
        bool fromModel;
        const char* reasonKey; // the fallback's reason; none: the parse-fallback text
    };
    // Reading from the first brace to the last lets the chat text and code fence of the first row
    // fall away. It also means that two objects with "and" between them are read as one broken
    // text and refused, and that a closing brace standing before the opening one leaves nothing to
    // read.
    const std::vector<Case> cases = {
        {"Sure! Here it is:\n```json\n{\"name\":\"Left\",\"category\":\"window\",\"action\":\"leftHalf\",\"explanation\":\"Snaps left.\","
         "\"pattern\":\"L\"}\n```\nEnjoy.",
         true, nullptr},
        {R"({"name":"A","category":"window","action":"leftHalf","explanation":"e"} and {"name":"B"})", false, nullptr},
        {R"({"name":"A","category":"window","action":"leftHalf",)", false, nullptr},
        {"no JSON at all", false, nullptr},
        {"} backwards {", false, nullptr},
        {R"({"name":"A","category":"terminal","action":"ls","explanation":"e"})", false, nullptr},
        {R"({"name":"A","category":"window","explanation":"e"})", false, nullptr},
        {R"({"name":"A","category":"ai","action":"circleToSearch","explanation":"e"})", false, "ai.status.request_feature_disabled"},
        {R"({"name":"A","category":"ai","action":"summonDragons","explanation":"e"})", false, "ai.status.request_feature_disabled"},
    };
    for (const auto& c : cases) {
        calls.clear();
        // A new wizard for every answer, since the previous round ended on the action step and a
        // request starts from the intent step. The requests were cleared first, so the one
        // answered is this round's.
        open();
        ask("Snap the window to the left half", c.answer);
        EXPECT_EQ(model->step(), Step::action) << c.answer;
        EXPECT_FALSE(model->isThinking());
        EXPECT_FALSE(model->isPending());
        if (c.fromModel) {
            EXPECT_EQ(model->suggestion()->name, "Left");
            EXPECT_EQ(model->assistantText(), "Snaps left.");
            // The category control is an index: 1 is window here, and elsewhere in these tests 0
            // is AI and 3 a shortcut.
            EXPECT_EQ(model->controls.category, 1);
            EXPECT_EQ(model->controls.windowIndex, 1) << "leftHalf";
            EXPECT_EQ(model->controls.nameText, "Left");
        } else {
            // The keywords in the intent also lead to leftHalf, so the action alone would not show
            // who proposed it. The name does: the fallback uses the intent, the model said "Left".
            EXPECT_EQ(model->suggestion()->name, "Snap the window to the left half") << c.answer;
            EXPECT_EQ(model->suggestion()->action, "leftHalf");
            // A known but refused AI action has a reason of its own, set inside another sentence;
            // an answer that could not be read gets the general text.
            const auto expected = c.reasonKey ? L10n::tr("gestures.ai_wizard.local_fallback", withoutFinalStop(L10n::tr(c.reasonKey)))
                                              : text("gestures.ai_wizard.parse_fallback");
            EXPECT_EQ(model->assistantText(), expected) << c.answer;
        }
    }
}

TEST_F(AIGestureWizardModelTest, AnswersForUnknownValuesLeaveTheControlsAtTheirDefaults) {
    open();
    ask("x", R"({"name":"N","category":"window","action":"teleport","explanation":"e"})");
    // An unknown value is not an error on arrival: the page opens with its first window action
    // selected, while the suggestion itself has no usable action.
    EXPECT_EQ(model->controls.windowIndex, 0);
    EXPECT_EQ(model->suggestedAction(), std::nullopt);
    // Continue reads the controls: the default window action is taken.
    model->handleNext();
    EXPECT_EQ(model->step(), Step::stroke);
    // Index 0 is maximize, so what the person saw selected is what gets used, not the word
    // "teleport".
    EXPECT_EQ(model->suggestedAction(), ActionModel::window(WindowActionType::maximize));

    // An action this desktop cannot run is as unknown as one that does not exist.
    calls.clear();
    open();
    // Taken from the newly opened wizard, so the comparison is with its own default and not with
    // what an earlier wizard left selected.
    const int before = model->controls.systemIndex;
    ask("x", R"({"name":"N","category":"system","action":"missionControl","explanation":"e"})");
    EXPECT_EQ(model->controls.systemIndex, before);
    EXPECT_EQ(model->suggestedAction(), std::nullopt);

    calls.clear();
    open();
    ask("x", R"({"name":"N","category":"ai","action":"customPrompt","customPrompt":"  ","explanation":"e"})");
    // The customPrompt action is still selected, at index 1 after shortcutHelper. The blank
    // instruction is refused later, by Continue, so the person can fill it in.
    EXPECT_EQ(model->controls.aiIndex, 1);
    model->handleNext();
    EXPECT_EQ(model->assistantText(), text("gestures.editor.prompt_required")) << "a blank instruction is refused";
    EXPECT_EQ(model->step(), Step::action);

    // A shortcut the desktop writes with Ctrl is the chord the rules post as Command; one that does
    // not parse leaves the recorder empty and Continue asks for a shortcut.
    calls.clear();
    open();
    ask("x", R"({"name":"Reopen","category":"shortcut","action":"Ctrl+Shift+T","explanation":"e"})");
    ASSERT_TRUE(model->controls.shortcut);
    EXPECT_EQ(model->controls.shortcut->keyCode, VirtualKeyCode::t);
    // Ctrl turns into Command on reading while Shift stays as it is, and the modifiers keep the
    // order in which they were written.
    EXPECT_EQ(model->controls.shortcut->modifiers, (std::vector<KeyModifier>{KeyModifier::command, KeyModifier::shift}));
    calls.clear();
    open();
    ask("x", R"({"name":"N","category":"shortcut","action":"press the thing","explanation":"e"})");
    EXPECT_FALSE(model->controls.shortcut);
    beeps = 0;
    model->handleNext();
    EXPECT_EQ(model->assistantText(), text("ai.wizard.shortcut_required"));
    EXPECT_EQ(beeps, 1);
    // Stands for the person recording a chord by hand; the same step then goes on without a new
    // request.
    model->controls.shortcut = ShortcutAction{{KeyModifier::command}, VirtualKeyCode::w, "W"};
    model->handleNext();
    EXPECT_EQ(model->step(), Step::stroke);
    // The chord kept for the review is the recorded one, not the text the model sent.
    EXPECT_EQ(model->reviewedShortcut(), model->controls.shortcut);
}

TEST_F(AIGestureWizardModelTest, EachStepRefusesWhatItCannotUseAndBackKeepsEverything) {
    open();
    EXPECT_EQ(model->step(), Step::intent);
    EXPECT_FALSE(model->isBackEnabled());
    // Spaces and a line break count as blank, and the check comes before any request is made.
    model->setIntentText("   \n ");
    model->handleNext();
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.intent_required"));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(calls.empty()) << "no request for a blank intent";

    model->setIntentText("  Close this tab ");
    model->handleNext();
    EXPECT_TRUE(model->isThinking());
    // While an answer is awaited neither button works, so a second Continue cannot send the
    // request twice.
    EXPECT_FALSE(model->isContinueEnabled());
    EXPECT_FALSE(model->isBackEnabled());
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.thinking"));
    ASSERT_EQ(calls.size(), 1u);
    // The surrounding spaces are gone from what is sent.
    EXPECT_EQ(calls[0].content, "Close this tab");
    // A failed request does not stop the wizard: it moves on with the keyword proposal and quotes
    // the error as the reason.
    calls[0].error("HTTP 500: down");
    run();
    EXPECT_EQ(model->step(), Step::action);
    EXPECT_EQ(model->assistantText(), L10n::tr("gestures.ai_wizard.local_fallback", std::string("HTTP 500: down")));
    // Shortcut, because the keywords read "Close this tab" as Cmd+W.
    EXPECT_EQ(model->controls.category, 3);

    model->controls.nameText = " ";
    model->handleNext();
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.name_required"));
    model->controls.nameText = "Close Tab";
    model->controls.category = 0;
    // An index of -1 means nothing is selected. The name was put right first, so the message can
    // now be about the action.
    model->controls.aiIndex = -1;
    model->handleNext();
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.action_required"));
    // Returning to the shortcut category is enough to continue: the chord proposed earlier was not
    // lost by looking at another category.
    model->controls.category = 3;
    model->handleNext();
    ASSERT_EQ(model->step(), Step::stroke);
    EXPECT_EQ(model->selectedPattern(), "U");

    // Back rebuilds the action page from the working suggestion and then the intent page.
    model->handleBack();
    // The name edited by hand survives the way back, not the one first proposed.
    EXPECT_EQ(model->controls.nameText, "Close Tab");
    EXPECT_EQ(model->controls.category, 3);
    model->handleBack();
    EXPECT_EQ(model->step(), Step::intent);
    EXPECT_EQ(model->storedIntent(), "Close this tab");
    model->handleNext();
    // Not a proposal, so the keyword fallback fills the page once more.
    calls.back().complete("garbage");
    run();
    model->handleNext();
    model->handleNext();
    ASSERT_EQ(model->step(), Step::review);
    const auto review = model->review();
    // The new request replaced the whole suggestion, so the edited name "Close Tab" has given way
    // to the fallback's name, which is the intent.
    EXPECT_EQ(review.function, "Close this tab");
    EXPECT_EQ(review.stroke, "U");
    EXPECT_EQ(review.profile, "Global");
    // Present for scripts only; this proposal is a shortcut.
    EXPECT_FALSE(review.scriptCommand);

    // The stroke taken meanwhile: refused on saving; a rejected commit keeps the wizard open and a
    // second attempt reuses the rule id.
    rules = {strokeRule("U")};
    // The stroke was free when it was chosen. It is checked again on saving, because the rules can
    // change while the wizard is open, and a conflict is caught before onSave is called.
    model->handleNext();
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.stroke_conflict"));
    EXPECT_TRUE(saved.empty());
    rules.clear();
    nextSave = ConfigurationCommitResult::rejected(ConfigurationEditError::conflict);
    model->handleNext();
    EXPECT_EQ(model->assistantText(), ConfigurationEditError::conflict.localizedMessage());
    // The saving state has to be cleared after a rejection, or the next Continue could not try
    // again.
    EXPECT_FALSE(model->isSaving());
    EXPECT_EQ(dismissals, 0);
    nextSave = ConfigurationCommitResult::saved();
    model->handleNext();
    // One entry from the rejected attempt and one from the accepted one; the stroke conflict
    // before them added none.
    ASSERT_EQ(saved.size(), 2u);
    // The rule keeps one id across attempts, so trying again concerns the same rule and not a
    // second one.
    EXPECT_EQ(saved[0].id, saved[1].id);
    EXPECT_EQ(saved[1].id, model->draftID());
    EXPECT_EQ(saved[1].pattern, "U");
    EXPECT_EQ(saved[1].gestureType, GestureType::mouseStroke("U"));
    EXPECT_EQ(saved[1].action, ActionModel::shortcut(*AIGestureWizardModel::readShortcutText("Cmd+W")));
    EXPECT_TRUE(saved[1].isEnabled);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(model->draftIntentText(), "") << "a saved wizard keeps no intent";
}

TEST_F(AIGestureWizardModelTest, AScriptShowsItsWholeCommandOnTheReviewAndAsksOnce) {
    // Quotes, a substitution, a redirect and chained commands in one text, so that any shortening
    // or changed character on the way to the review or the saved rule would show.
    const std::string command = "rm -rf \"$HOME/.cache/thumbnails\" && notify-send 'Cleaned' && echo \"$(date) cleaned\" >> ~/clean.log";
    open();
    // Built with the JSON library because the command holds quotes and would need escaping by hand
    // inside a literal.
    ask("Clean the thumbnail cache", nlohmann::json{{"name", "Clean cache"}, {"category", "script"}, {"action", command},
                                                    {"explanation", "Runs a cleanup."}, {"pattern", "D"}}
                                         .dump());
    EXPECT_EQ(model->controls.scriptText, command);
    model->handleNext();
    model->handleNext();
    ASSERT_EQ(model->step(), Step::review);
    EXPECT_EQ(model->review().scriptCommand, std::optional<std::string>(command));

    // Declined: nothing saved, the question comes again.
    acceptRisk = false;
    // The question belongs to this last Continue, the one that would save; the two before it led
    // through the stroke to the review without asking.
    model->handleNext();
    EXPECT_EQ(riskQuestions, 1);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(model->assistantText(), text("gestures.editor.script_risk.message"));
    EXPECT_FALSE(acknowledged);
    acceptRisk = true;
    model->handleNext();
    // Declining did not count as an acknowledgement, so the question was put a second time.
    EXPECT_EQ(riskQuestions, 2);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].action, ActionModel::shellScript(command));
    EXPECT_TRUE(acknowledged);

    // Once acknowledged, the next script is not asked about, but its review still shows it whole.
    calls.clear();
    saved.clear();
    // A different wizard, but the acknowledgement sits outside it and so still holds.
    open();
    ask("Say hi", R"({"name":"Hi","category":"script","action":"notify-send hi","explanation":"e"})");
    model->handleNext();
    model->handleNext();
    EXPECT_EQ(model->review().scriptCommand, std::optional<std::string>("notify-send hi"));
    model->handleNext();
    // Still the two questions of the first wizard; this save went through without one.
    EXPECT_EQ(riskQuestions, 2);
    EXPECT_EQ(saved.size(), 1u);
}

TEST_F(AIGestureWizardModelTest, ThePromptAndTheConfigurationOfEachRequest) {
    open();
    // An empty object is readable but proposes nothing, so the fallback takes the wizard to the
    // action step, from where it can go back and ask again.
    ask("x", "{}");
    ASSERT_EQ(calls.size(), 1u);
    const auto& prompt = calls[0].prompt;
    // The line break in the text searched for matters: it shows that the list ends there and
    // nothing follows "none".
    EXPECT_NE(prompt.find("Already occupied gesture patterns: none\n"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Allowed AI action values: shortcutHelper, customPrompt\n"), std::string::npos);
    EXPECT_NE(prompt.find("Allowed window action values: maximize, leftHalf, rightHalf,"), std::string::npos);
    EXPECT_NE(prompt.find("showWindowSwitcher, showSameAppWindowSwitcher\n"), std::string::npos);
    EXPECT_EQ(prompt.find("macOS"), std::string::npos);
    EXPECT_EQ(prompt.back(), '\n');

    // The first request used the configuration the wizard was opened with; a later one reads the
    // current settings.
    EXPECT_EQ(calls[0].config, current);
    // Three rules in different spellings and states: the arrow is written as U in the prompt, the
    // disabled rule is listed too, and the U that occurs twice is named twice.
    rules = {strokeRule("↑"), strokeRule("LR", ActionModel::window(WindowActionType::center), false), strokeRule("U")};
    current.temperature = 0.3;
    // The intent is still there after going back, so Continue alone sends it again.
    model->handleBack();
    model->handleNext();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].config.temperature, 0.3);
    EXPECT_NE(calls[1].prompt.find("Already occupied gesture patterns: U, LR, U\n"), std::string::npos);
}

TEST_F(AIGestureWizardModelTest, AIThatCannotBeUsedFallsBackWithTheReason) {
    // Changed before open(), because the first request uses the configuration the wizard was
    // opened with.
    current.isEnabled = false;
    open();
    model->setIntentText("open my mail");
    model->handleNext();
    EXPECT_TRUE(calls.empty());
    // The fallback comes at once, without running the loop, since no request was sent.
    EXPECT_EQ(model->step(), Step::action);
    // Two sentences on two lines: why the AI was not asked, and that the keywords did not
    // recognize the intent either. An intent such as "lock" gets the first one alone.
    EXPECT_EQ(model->assistantText(), L10n::tr("gestures.ai_wizard.local_fallback", text("gestures.ai_wizard.ai_disabled")) + "\n" +
                                          text("ai.wizard.not_understood"));

    // A key missing: the client's own preflight text is the reason.
    current = testing::readyAIConfig();
    current.apiKey.clear();
    open();
    model->setIntentText("lock");
    model->handleNext();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(model->assistantText(),
              L10n::tr("gestures.ai_wizard.local_fallback", withoutFinalStop(description(*AIService::preflightError(current)))));

    // The reason is a sentence of its own, set in brackets inside another: its full stop does not
    // stand before the bracket, in any language.
    current = testing::readyAIConfig();
    // Another reason for refusing, one the person clears by agreeing to the data transfer, so the
    // bracketed sentence is a different one from the missing key's.
    current.hasAcknowledgedDataTransfer = false;
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        open();
        model->setIntentText("lock");
        model->handleNext();
        const std::string said = model->assistantText();
        // Latin and ideographic stops are tried with both kinds of bracket, since a translation
        // can mix them.
        for (const char* doubled : {".)", "。）", "。)", ".）"}) EXPECT_EQ(said.find(doubled), std::string::npos) << said;
        // Makes sure the reason is still there; without this, dropping it altogether would pass
        // the check above.
        EXPECT_NE(said.find(withoutFinalStop(description(*AIService::preflightError(current)))), std::string::npos) << said;
    }
    LocalizationManager::shared().setLanguage(AppLanguage::en);
}

TEST_F(AIGestureWizardModelTest, TheStrokeStepSpeaksOfTheAIOnlyWhenOneAnswered) {
    // Four ways to reach the stroke step, and whether the proposal on it may be credited to the
    // AI.
    const struct {
        const char* how;
        bool enabled;
        std::optional<std::string> answer; // none: the request fails
        bool answered;
    } rows[] = {
        {"AI switched off", false, std::nullopt, false},
        {"the request failed", true, std::nullopt, false},
        {"an answer that is no proposal", true, "I cannot help with that", false},
        {"the AI proposed", true, R"({"name":"Big","category":"window","action":"maximize","explanation":"e"})", true},
    };
    for (const auto& row : rows) {
        current = testing::readyAIConfig();
        current.isEnabled = row.enabled;
        calls.clear();
        open();
        model->setIntentText("maximize the window");
        model->handleNext();
        // With AI switched off the fallback has already run inside handleNext(), and there is no
        // request to answer.
        if (row.enabled) {
            ASSERT_FALSE(calls.empty()) << row.how;
            if (row.answer) calls.back().complete(*row.answer);
            else calls.back().error("offline");
            run();
        }
        ASSERT_EQ(model->step(), Step::action) << row.how;
        model->controls.nameText = "Big";
        model->handleNext();
        ASSERT_EQ(model->step(), Step::stroke) << row.how;
        // An answer that arrived but held no proposal counts as none: what the page shows then
        // came from the keywords.
        EXPECT_EQ(model->aiAnswered(), row.answered) << row.how;
        const std::string said = model->assistantText();
        EXPECT_EQ(said, L10n::tr(row.answered ? "gestures.ai_wizard.pattern_prompt" : "gestures.ai_wizard.pattern_prompt_local",
                                 model->selectedPattern()))
            << row.how;
        if (!row.answered) {
            // The wording is checked as well as the key, so a text that wrongly mentions the AI
            // fails even when the right key is used.
            EXPECT_EQ(said.find("AI"), std::string::npos) << row.how << ": " << said;
        }
    }
    for (AppLanguage language : {AppLanguage::en, AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja}) {
        // The loop above runs in English; here the local texts are looked up directly in each of
        // the four languages.
        LocalizationManager::shared().setLanguage(language);
        for (const char* key : {"gestures.ai_wizard.pattern_prompt_local", "gestures.ai_wizard.pattern_selected_local"})
            EXPECT_EQ(L10n::tr(key, std::string("U")).find("AI"), std::string::npos) << key;
    }
    LocalizationManager::shared().setLanguage(AppLanguage::en);
}

TEST_F(AIGestureWizardModelTest, StaleAnswersAreDropped) {
    open();
    model->setIntentText("first");
    model->handleNext();
    ASSERT_EQ(calls.size(), 1u);
    // A second request cancels the first; the first answer, arriving late, changes nothing.
    model->requestSuggestion("second");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].task->isCancelled());
    // Cancelling the task does not stop this callback from being called, so the wizard itself has
    // to recognize that the answer belongs to a request it has replaced.
    calls[0].complete(R"({"name":"Old","category":"window","action":"center","explanation":"e"})");
    run();
    EXPECT_EQ(model->step(), Step::intent);
    // Still waiting for the second answer: the late one neither moved the wizard on nor ended the
    // wait.
    EXPECT_TRUE(model->isThinking());
    calls[1].complete(R"({"name":"New","category":"window","action":"center","explanation":"e"})");
    run();
    EXPECT_EQ(model->suggestion()->name, "New");

    // Settings changed while waiting: the request stops with the settings text, a late answer is
    // dropped and the wizard stays on the intent step.
    model->handleBack();
    model->handleNext();
    ASSERT_EQ(calls.size(), 3u);
    // Changed before the notification is posted, because the wizard reads the settings again
    // through its environment when told of a change.
    current.modelName = "other";
    center.post(std::string(ConfigManager::configChangedNotification));
    run();
    EXPECT_FALSE(model->isPending());
    EXPECT_FALSE(model->isThinking());
    EXPECT_EQ(model->assistantText(), text("ai.status.request_settings_changed"));
    EXPECT_TRUE(calls[2].task->isCancelled());
    // Even with no newer request to take its place, the cancelled one must not be taken in.
    calls[2].complete(R"({"name":"Late","category":"window","action":"center","explanation":"e"})");
    run();
    EXPECT_EQ(model->step(), Step::intent);
    // The proposal from the earlier round is still held; neither the interruption nor the late
    // answer touched it.
    EXPECT_EQ(model->suggestion()->name, "New");

    // Closed while waiting: told once, the answer already queued is dropped.
    model->handleNext();
    ASSERT_EQ(calls.size(), 4u);
    // Completed without running the loop, so the answer is in the queue but not yet applied when
    // the wizard closes.
    calls[3].complete(R"({"name":"Queued","category":"window","action":"center","explanation":"e"})");
    model->closeWizard();
    // Closing by the button is followed by the window's own closing call, and both end the wizard.
    // The count below shows that the owner is told once.
    model->windowWillClose();
    run();
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(model->suggestion()->name, "New");
    EXPECT_EQ(model->draftIntentText(), "first") << "the text typed is kept for the next wizard";
}

// ---- Against a local HTTP server, through the real AI client -----------------------------------

std::string sse(const std::string& content) {
    // Wraps a text as a streamed chat answer: one chunk with the whole content and a finish
    // reason, then the end marker. The blank line after each is what ends an event. The innermost
    // extra braces make choices an array with one object.
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", content}}}, {"finish_reason", "stop"}}}}}.dump() + "\n\ndata: [DONE]\n\n";
}

// The same wizard and scripted surroundings, but requests go through the real client to a server
// on this machine. The calls list stays empty here, so these tests look at the server's requests
// instead.
class AIGestureWizardServerTest : public AIGestureWizardModelTest {
protected:
    void openAgainst(LocalHttpServer& server) {
        // Set before options() is called, since that is where the initial configuration is copied.
        current.endpoint = server.url("/v1/");
        auto o = options();
        o.initialConfiguration = current;
        o.streamClient = {};
        o.streamClient.start = [this](const AIModelContent& content, const std::string& prompt, const std::vector<AIChatMessage>& history,
                                      const AIConfig& config, AIStreamClient::Callback token, AIStreamClient::Callback complete,
                                      AIStreamClient::Callback error) {
            // Unlike the scripted client this passes on the history and the token callback, so the
            // answer is gathered from the stream by the service.
            return service.streamCompletion(content, prompt, history, config, std::nullopt, std::move(token), std::move(complete), std::move(error));
        };
        model = AIGestureWizardModel::make(std::move(o));
    }
    // The answer comes from outside the loop, so running until idle could return before it
    // arrives. This turns the loop until the condition holds or the limit runs out, and then
    // returns false for the caller's assertion.
    bool waitFor(const std::function<bool()>& done) { return platform::MainLoop::shared().runUntil(done, 10); }
    // A member of the derived class is destroyed before those of the base, the model among them.
    // The reset of the model in TearDown comes before both, so the wizard does not outlive the
    // service it calls.
    AIService service{AIService::Options{}};
};

TEST_F(AIGestureWizardServerTest, AGoodAnswerBecomesTheProposedRule) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        // Has chat text before the object and an explicit null for customPrompt, which is read
        // like a field left out.
        connection.write(sse(R"(Here you go: {"name":"Right half","category":"window","action":"rightHalf","customPrompt":null,)"
                             R"("explanation":"Snaps the window to the right half.","pattern":"R"})"));
    });
    rules = {strokeRule("U")};
    openAgainst(server);
    model->setIntentText("Snap right");
    model->handleNext();
    ASSERT_TRUE(waitFor([&] { return model->step() == Step::action; }));
    EXPECT_EQ(model->assistantText(), "Snaps the window to the right half.");
    // The request as it went over the wire: the wizard's prompt is the first message and the
    // intent the last.
    const auto body = nlohmann::json::parse(server.requests().at(0).body);
    EXPECT_EQ(body["messages"].back()["content"], "Snap right");
    EXPECT_NE(body["messages"][0]["content"].get<std::string>().find("Already occupied gesture patterns: U\n"), std::string::npos);
    model->handleNext();
    EXPECT_EQ(model->selectedPattern(), "R") << "the model's stroke, free and of the shortest length";
    model->handleNext();
    model->handleNext();
    // Three times Continue: from the action to the stroke, from there to the review, and from the
    // review to the save.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Right half");
    EXPECT_EQ(saved[0].action, ActionModel::window(WindowActionType::rightHalf));
    EXPECT_EQ(saved[0].pattern, "R");
}

TEST_F(AIGestureWizardServerTest, AScriptAnswerReachesTheReviewWithItsCommand) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        // Names no stroke, so the wizard picks a free one itself and the review can still be
        // reached.
        connection.write(sse(R"({"name":"Backup","category":"script","action":"rsync -a ~/Documents /media/backup && echo done",)"
                             R"("explanation":"Copies your documents."})"));
    });
    openAgainst(server);
    model->setIntentText("Back up my documents with a command");
    model->handleNext();
    ASSERT_TRUE(waitFor([&] { return model->step() == Step::action; }));
    model->handleNext();
    model->handleNext();
    ASSERT_EQ(model->step(), Step::review);
    EXPECT_EQ(model->review().scriptCommand, std::optional<std::string>("rsync -a ~/Documents /media/backup && echo done"));
    EXPECT_TRUE(saved.empty()) << "nothing is saved before Add Gesture";
}

TEST_F(AIGestureWizardServerTest, ALateAnswerToAnAbandonedRequestChangesNothing) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        // The head goes out at once and the content 400 milliseconds later, which leaves a request
        // that is open but unanswered.
        connection.write(LocalHttpServer::eventStreamHead());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        connection.write(sse(R"({"name":"Late","category":"window","action":"center","explanation":"e"})"));
    });
    openAgainst(server);
    model->setIntentText("Center it");
    model->handleNext();
    // Closing before the request reached the server would test something else, so the test waits
    // until it has been received.
    ASSERT_TRUE(waitFor([&] { return !server.requests().empty(); }));
    model->closeWizard();
    // The condition never holds, so the loop runs for its full limit and gives the delayed answer
    // time to come in and be dropped.
    platform::MainLoop::shared().runUntil([] { return false; }, 1.0);
    EXPECT_EQ(model->step(), Step::intent);
    EXPECT_FALSE(model->suggestion());
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(saved.empty());
}

} // namespace
} // namespace morvane::app

namespace morvane::app {
namespace {

// What the model is told matches what it may answer: only the system actions this desktop runs,
// only the straight strokes it may propose among the taken ones, and the habit summary in the
// interface language.
TEST_F(AIGestureWizardModelTest, ThePromptNamesOnlyWhatThisDesktopHasInTheInterfaceLanguage) {
    // Two diagonal strokes among two straight ones. The wizard proposes letters for straight
    // strokes only, so naming the diagonals as taken would tell the model nothing it can use.
    rules = {strokeRule("↖", ActionModel::window(WindowActionType::minimize)), strokeRule("D"), strokeRule("↗"), strokeRule("LR")};
    AIGestureWizardModel::Options o = options();
    // Takes the place of the learned habits. The set passed in is ignored, and fixed counts and
    // free strokes make the block predictable.
    o.behaviorBlock = [](const std::set<std::string>&) -> std::optional<std::string> {
        BehaviorBrief brief;
        brief.hitCount = 9;
        brief.missCount = 1;
        brief.unusedShortStrokes = {"R", "LU"};
        return brief.promptBlock();
    };
    model = AIGestureWizardModel::make(std::move(o));
    model->setIntentText("x");
    model->handleNext();
    ASSERT_EQ(calls.size(), 1u);
    const auto& prompt = calls[0].prompt;
    // The diagonals are left out and the rest keep their order; D stands first though it is the
    // second rule.
    EXPECT_NE(prompt.find("Already occupied gesture patterns: D, LR\n"), std::string::npos) << prompt;
    const auto systemLine = prompt.substr(prompt.find("Allowed system action values: "));
    const auto system = systemLine.substr(0, systemLine.find('\n'));
    // Looked for in the system line alone, because the same words could stand elsewhere in the
    // prompt.
    for (const char* absent : {"missionControl", "launchpad", "screenshot"}) EXPECT_EQ(system.find(absent), std::string::npos) << absent;
    for (const char* present : {"lockScreen", "showDesktop", "switchSpaceLeft", "showWindowSwitcher"})
        EXPECT_NE(system.find(present), std::string::npos) << present;
    // No text of another language reaches an English prompt.
    EXPECT_NE(prompt.find(L10n::tr("behavior.prompt.header")), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Short strokes still free: R, LU"), std::string::npos) << prompt;
    // Read as unsigned, because plain char may be signed and these bytes would then be negative.
    // In UTF-8 the lead bytes E3 to E9 begin the characters from U+3000 to U+9FFF; arrows begin
    // with E2 and the bytes that follow a lead byte end at BF, so neither is caught.
    for (unsigned char c : prompt) {
        if (c >= 0xE3 && c <= 0xE9) ADD_FAILURE() << "a CJK character in the English prompt:\n" << prompt;
    }
}

// A proposal too long to review is refused whole, quickly; hidden control characters in a
// proposed command are counted for the review and kept only when the person says so.
TEST_F(AIGestureWizardModelTest, AHugeProposalIsRefusedAndHiddenCharactersNeedConsentToBeSaved) {
    open();
    // One mebibyte, 1,048,576 letters. With "echo " in front the command has 1,048,581 bytes, just
    // over 1024 KiB, and rounding up gives the 1025 that the message below names.
    const std::string huge(1 << 20, 'x');
    const auto started = std::chrono::steady_clock::now();
    ask("Clean up", nlohmann::json{{"name", "Clean"}, {"category", "script"}, {"action", "echo " + huge}, {"explanation", "e"}}.dump());
    // A generous limit: it is there to catch work that grows out of proportion to the length, not
    // to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(model->step(), Step::action);
    // Refused as a whole and not cut short, since a shortened command would be a different
    // command.
    EXPECT_TRUE(model->controls.scriptText.empty());
    EXPECT_NE(model->suggestion()->category, Category::script);
    EXPECT_NE(model->assistantText().find(L10n::tr("gestures.ai_wizard.proposal_too_long", std::int64_t(1025))), std::string::npos)
        << model->assistantText();

    // The NUL is added as a separate string because a literal converted to std::string ends at its
    // first NUL. The right-to-left override is three bytes but one character.
    const std::string command = "echo safe\r\x1b[2Krm -rf ~/x \xE2\x80\xAE" "txt.sh" + std::string(1, '\0') + " done";
    std::vector<std::size_t> asked;
    bool keep = false;
    AIGestureWizardModel::Options o = options();
    // Settles the script risk in advance, so the only question left on saving is the one about
    // hidden characters.
    acknowledged = true;
    // Reads keep at the moment of the question, so the test can change the answer between two
    // attempts on the same wizard.
    o.confirmControlCharacters = [&](std::size_t hidden, std::function<void(bool)> answer) {
        asked.push_back(hidden);
        answer(keep);
    };
    calls.clear();
    model = AIGestureWizardModel::make(std::move(o));
    ask("Tidy", nlohmann::json{{"name", "Tidy"}, {"category", "script"}, {"action", command}, {"explanation", "e"}, {"pattern", "D"}}.dump());
    model->handleNext();
    model->handleNext();
    ASSERT_EQ(model->step(), Step::review);
    const auto review = model->review();
    // The carriage return, ESC, the right-to-left override and NUL.
    EXPECT_EQ(review.hiddenCharacters, 4u);
    // The command is handed to the review unchanged; the hidden characters are counted beside it,
    // not removed.
    EXPECT_EQ(review.scriptCommand, std::optional<std::string>(command));

    model->handleNext();
    // The question is given the number shown on the review, and a refusal leaves the wizard open
    // with nothing saved.
    EXPECT_EQ(asked, std::vector<std::size_t>{4});
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(model->assistantText(), text("gestures.ai_wizard.control_characters.refused"));
    keep = true;
    model->handleNext();
    // A refusal is not remembered: the next attempt asks again.
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(saved.size(), 1u);
    // After consent the command is saved byte for byte, NUL included, as the person agreed to it.
    EXPECT_EQ(saved[0].action, ActionModel::shellScript(command));
}

// A proposed or recorded chord the desktop takes for itself is named on the review.
TEST_F(AIGestureWizardModelTest, AReservedChordIsWarnedAboutOnTheReview) {
    struct Case {
        const char* text;
        bool warned;
    };
    // Close neighbours show that the whole chord is judged: Ctrl+Alt+Backspace is warned about and
    // Ctrl+Alt+Delete is not, Alt+Tab is and Ctrl+Tab is not. An added Shift does not free
    // Alt+Tab.
    for (const Case& c : {Case{"Ctrl+Alt+Backspace", true}, Case{"Ctrl+Alt+F2", true}, Case{"Ctrl+Alt+Delete", false}, Case{"Ctrl+W", false},
                          Case{"Alt+Tab", true}, Case{"Alt+Shift+Tab", true}, Case{"Ctrl+Tab", false}}) {
        // Names the chord in failures reported from inside ask(), which does not know which row is
        // running.
        SCOPED_TRACE(c.text);
        calls.clear();
        open();
        ask("Do it", nlohmann::json{{"name", "It"}, {"category", "shortcut"}, {"action", c.text}, {"explanation", "e"}, {"pattern", "D"}}.dump());
        model->handleNext();
        model->handleNext();
        ASSERT_EQ(model->step(), Step::review);
        // Checks whether there is a warning, not its wording. The chord was accepted in the steps
        // before, so a warning informs and does not refuse.
        EXPECT_EQ(model->review().shortcutWarning.has_value(), c.warned) << model->review().action;
    }
}

} // namespace
} // namespace morvane::app
