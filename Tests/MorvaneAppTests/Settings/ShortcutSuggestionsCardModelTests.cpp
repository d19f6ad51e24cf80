// The suggestions card without its widgets: the local lists as the engine ranks them, the list
// shown and its dismissals, what the AI organisation sends (only the reviewed local eight) and how
// its answer is checked, and the undo of a gesture saved from the card. The AI requests go to a
// scripted client here and to a local HTTP server through the real AI client at the end.
#include "MorvaneAppTests/AIAnswer/AIAnswerTestSupport.hpp"

#include "MorvaneApp/AppState/AISettings/ShortcutSuggestionsCardModel.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/LocalHttpServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane::app {
namespace {

using Kind = BannerAction::Kind;
using morvane::testing::LocalHttpServer;
// A fixed clock, so activity days and dismissal periods come out the same on each run.
constexpr double now = 1'800'000'000;
constexpr double day = 86400;
// Separate bits of the modifier mask; both together give 5.
constexpr std::uint32_t cmd = 1, option = 4;

// The application's identifier doubles as its name. Activity on three days, last seen one day
// before the fixed clock, is held constant so that the press count is what separates the
// candidates of a test.
ShortcutLearningAggregate pressed(std::string app, std::string command, std::string title, std::uint16_t key, std::int64_t count) {
    ShortcutLearningAggregate a;
    a.appId = app;
    a.appName = app;
    a.commandId = std::move(command);
    a.title = std::move(title);
    a.keyCode = key;
    a.modifierMask = cmd | option;
    a.observedCount = count;
    a.activeDays = 3;
    a.lastSeenDay = now - day;
    return a;
}

// Nine commands of one editor, each pressed often enough, the most pressed first.
std::vector<ShortcutLearningAggregate> ninePressed() {
    // Counts run from 40 down to 32, which gives the engine a strict order without ties. Nine is
    // one more than the eight that may be sent and three more than the six rows shown, so both
    // limits are exercised.
    std::vector<ShortcutLearningAggregate> out;
    const std::uint16_t keys[] = {0, 1, 2, 3, 4, 5, 6, 7, 11};
    for (int i = 0; i < 9; ++i)
        out.push_back(pressed("org.example.editor", "c" + std::to_string(i), "Command " + std::to_string(i), keys[i], 40 - i));
    return out;
}

// One request as the scripted client saw it. The callbacks are kept so that a test decides when
// and how the answer arrives, even after a cancellation, and the task is shared with the model so
// that its cancelled state can be read.
struct Call {
    std::string user;
    std::string system;
    AIStreamClient::Callback complete;
    AIStreamClient::Callback error;
    std::shared_ptr<AIStreamTask> task;
};

// Stands in for the application around the model. The configuration, feedback and observed
// shortcuts live in members that the environment's functions read on each call, so a test changes
// a member and then tells the model to reload or react.
class ShortcutSuggestionsCardModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main loop is shared by the whole process; work left over from another test would
        // otherwise run inside this one.
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        config.ai = testing::readyAIConfig();
        config.ai.enableAIAssistants = true;
        config.general.ignoredBundleIdentifiers.clear();
        // A global profile of its own: no built-in rule takes the strokes used here.
        config.profiles.resize(1);
        // A single profile for all applications with no rules. A candidate therefore counts as
        // bound only when a test adds a rule for its shortcut.
        config.profiles[0].id = UUID::random();
        config.profiles[0].bundleIdentifier = "*";
        config.profiles[0].rules.clear();
    }
    void TearDown() override {
        // The model goes first, while the loop and the members its callbacks point to still exist.
        model.reset();
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
    }

    // The functions capture the fixture itself, so an environment and any model made from it must
    // not outlive the test.
    ShortcutSuggestionsCardModel::Environment environment() {
        ShortcutSuggestionsCardModel::Environment e;
        e.read = [this]() -> std::optional<AppConfig> {
            if (stateGone) return std::nullopt;
            return config;
        };
        e.compareAndSave = [this](const AppConfig& expected, const AppConfig& updated) {
            // A forced result returns before anything is compared or stored, so a refused write
            // leaves both the configuration and the write counter as they were.
            if (nextWrite != ConfigurationUpdateResult::saved) return nextWrite;
            // The caller has to pass the configuration it started from. If that no longer equals
            // the stored one, the update is turned away instead of overwriting the newer state.
            if (expected != config) return ConfigurationUpdateResult::conflict;
            config = updated;
            ++writes;
            return ConfigurationUpdateResult::saved;
        };
        e.applyStoredConfiguration = [this] { ++applied; };
        e.aggregates = [this](int days, ShortcutEvidenceSource source, double) {
            // Answers only for observed keyboard shortcuts over seven days; other sources and
            // periods get an empty list, so no candidate is counted from two queries.
            return source == ShortcutEvidenceSource::keyboardObserved && days == 7 ? keyboard : std::vector<ShortcutLearningAggregate>{};
        };
        e.clickRecords = [] { return std::vector<ShortcutMiningRecord>{}; };
        e.feedback = [this] { return feedback; };
        e.recordDismissed = [this](const std::string& key, int days, double at) {
            // The entry expires the given number of days after the dismissal: 30 days add
            // 2,592,000 seconds to the clock.
            feedback[key] = {key, SuggestionFeedbackStatus::dismissed, at, at + days * day};
            recorded.push_back(key);
        };
        e.clearFeedback = [this](const std::string& key) {
            // Erasing the entry and noting the key separately lets a test check both the effect
            // and the exact keys asked for.
            feedback.erase(key);
            cleared.push_back(key);
        };
        e.now = [] { return now; };
        e.ai = {[this] { return config.ai; }, &center, nullptr};
        // Sends nothing. It records the request and hands back a live task, so the model stays in
        // its requesting state until the test calls one of the stored callbacks.
        e.streamClient.start = [this](const AIModelContent& content, const std::string& system, const std::vector<AIChatMessage>&,
                                      const AIConfig&, AIStreamClient::Callback, AIStreamClient::Callback complete,
                                      AIStreamClient::Callback error) {
            auto task = std::make_shared<AIStreamTask>();
            const auto* text = std::get_if<AIModelContent::Text>(&content.value);
            // Content that is not text is recorded as an empty string; the tests that parse the
            // payload depend on it being text.
            calls.push_back({text ? text->text : "", system, std::move(complete), std::move(error), task});
            return task;
        };
        e.servicePreflightError = [](const AIConfig& ai) -> std::optional<std::string> {
            // Uses the real service's check, so a configuration problem is worded here as the
            // application words it.
            if (const auto problem = AIService::preflightError(ai)) return description(*problem);
            return std::nullopt;
        };
        return e;
    }
    void open() {
        model = ShortcutSuggestionsCardModel::make(environment());
        model->onChange = [this] { ++changes; };
        // The review callback keeps what was shown and answers with the current value of agree. It
        // must be in place before the first request.
        model->confirmAIPayloadPreview = [this](const AIShortcutPayloadPreview& preview) {
            previews.push_back(preview);
            return agree;
        };
        // Loading comes last, after the callbacks are attached, so changes reported during the
        // first load are counted too.
        model->reloadLocalCandidates();
    }
    // Answers and errors are taken up by work on the main loop, so a test calls this after a
    // callback and before it looks at the outcome.
    void run() { platform::MainLoop::shared().runUntilIdle(); }
    static std::vector<std::string> ids(const std::vector<ShortcutGestureCandidate>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.candidateID);
        return out;
    }
    // No message reads as an empty text, which keeps the comparisons plain.
    std::string status() const { return model->statusMessage().value_or(""); }
    static std::string text(const char* key) { return L10n::tr(key); }

    AppConfig config = AppConfig::defaultConfig();
    platform::NotificationCenter center;
    std::vector<ShortcutLearningAggregate> keyboard;
    ShortcutSuggestionEngine::FeedbackMap feedback;
    std::vector<std::string> recorded, cleared;
    std::vector<AIShortcutPayloadPreview> previews;
    std::vector<Call> calls;
    // Stays in force until a test sets it back, so several writes in a row can be refused.
    ConfigurationUpdateResult nextWrite = ConfigurationUpdateResult::saved;
    bool agree = true;
    bool stateGone = false;
    int writes = 0, applied = 0, changes = 0;
    std::shared_ptr<ShortcutSuggestionsCardModel> model;
};

// ---- The lists -------------------------------------------------------------------------------

TEST_F(ShortcutSuggestionsCardModelTest, TheListShownFollowsTheEngineOrderTheBucketRuleAndTheRowLimit) {
    // Nothing recorded: "To Add" with the empty state that asks for shortcut learning.
    open();
    EXPECT_TRUE(model->unboundPool().empty());
    EXPECT_EQ(model->selectedBucket(), CandidateBucket::toAdd);
    EXPECT_FALSE(model->emptyStateIsAllBound());
    EXPECT_FALSE(model->aiSortEnabled());

    // Nine found: the engine's order, six rows shown.
    keyboard = ninePressed();
    model->reloadLocalCandidates();
    // Has to hold before the ranges below are built, since they step six places into the list.
    ASSERT_EQ(model->unboundPool().size(), 9u);
    const auto ranked = ids(model->unboundPool());
    EXPECT_EQ(ids(model->currentCandidates()), std::vector(ranked.begin(), ranked.begin() + 6));
    EXPECT_TRUE(model->aiSortEnabled());

    // Everything already has a gesture: the card opens on "Saved" until the user picks a list.
    keyboard = {pressed("org.example.editor", "c0", "Command 0", 0, 40)};
    // Binds the very shortcut of the one observed command, key 0 with both modifiers. The
    // candidate then moves from the first list to the second.
    config.profiles[0].rules.push_back(GestureRule::make(UUID::random(), "Zero", "LU", GestureType::mouseStroke("LU"),
                                                         ActionModel::shortcut(*CanonicalShortcutKey(0, cmd | option).shortcutAction()), true));
    model->reloadLocalCandidates();
    EXPECT_TRUE(model->unboundPool().empty());
    EXPECT_EQ(model->boundPool().size(), 1u);
    EXPECT_EQ(model->selectedBucket(), CandidateBucket::bound);
    // Segment 0 is the "To Add" list. It is empty because its one candidate is bound, so the empty
    // state says so instead of asking for shortcut learning.
    model->selectSegment(0);
    EXPECT_TRUE(model->emptyStateIsAllBound());
    EXPECT_TRUE(model->currentCandidates().empty());
    model->reloadLocalCandidates();
    EXPECT_EQ(model->selectedBucket(), CandidateBucket::toAdd) << "the user's choice holds through reloads";
    model->viewBound();
    EXPECT_EQ(ids(model->currentCandidates()), ids(model->boundPool()));
}

TEST_F(ShortcutSuggestionsCardModelTest, ADismissalHidesTheCandidateUnderBothKeysOnceAndUndoBringsItBack) {
    keyboard = ninePressed();
    open();
    // Taken as a copy, because the dismissal changes the list it comes from.
    const auto first = model->unboundPool().front();
    model->dismissCandidate(first);
    EXPECT_EQ(std::ranges::count(ids(model->unboundPool()), first.candidateID), 0);
    EXPECT_EQ(model->unboundPool().size(), 8u);
    EXPECT_EQ(status(), "Dismissed \"Command 0\" for 30 days.");
    ASSERT_EQ(model->statusAction().kind, Kind::undoDismiss);
    // The keys travel with the undo action, so undoing clears exactly what this dismissal
    // recorded.
    const auto keys = model->statusAction().feedbackKeys;
    EXPECT_EQ(keys, recorded);
    // A set drops repeats. Equal sizes mean that a candidate whose two keys coincide is recorded
    // once and not twice.
    EXPECT_EQ(std::set(keys.begin(), keys.end()).size(), keys.size()) << "each key once";
    EXPECT_NE(std::ranges::find(keys, first.feedbackKey), keys.end());

    model->statusActionClicked();
    EXPECT_EQ(cleared, keys);
    EXPECT_EQ(model->unboundPool().size(), 9u);
    EXPECT_EQ(status(), "Restored suggestion \"Command 0\".");
    EXPECT_EQ(model->statusAction().kind, Kind::none);

    // A provider's candidates: a legacy key and the canonical key differ; both recorded, and the
    // session keeps them out since the stores' feedback does not reach the provider.
    auto legacy = first;
    legacy.feedbackKey = "legacy|org.example.editor|0";
    // The provider returns the same candidate on every load and knows nothing of the recorded
    // feedback, so only the model's own memory of the session can hide it.
    model->loadCandidatesProvider = [legacy] { return std::vector{legacy}; };
    model->reloadLocalCandidates();
    // Forgets the keys of the first half, so the count below covers this dismissal alone.
    recorded.clear();
    model->dismissCandidate(legacy);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], legacy.feedbackKey);
    EXPECT_EQ(recorded[1], ShortcutSuggestions::canonicalFeedbackKey(legacy));
    EXPECT_TRUE(model->unboundPool().empty());
    // Undo has to clear the session's memory as well as the stored keys, or the provider's
    // candidate would stay hidden.
    model->statusActionClicked();
    EXPECT_EQ(ids(model->unboundPool()), std::vector{legacy.candidateID});
}

// ---- The AI organisation ---------------------------------------------------------------------

TEST_F(ShortcutSuggestionsCardModelTest, OnlyTheFirstEightOfTheLocalOrderAreSentAfterTheReview) {
    keyboard = ninePressed();
    open();
    const auto local = ids(model->unboundPool());

    // The review is declined: nothing is sent, no notice, no request.
    agree = false;
    // The preview is shown once even though the user declines; the refusal takes effect between
    // the review and the request.
    model->requestAISuggestions();
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(model->isRequestingAI());
    EXPECT_FALSE(model->showsStatus());

    agree = true;
    model->requestAISuggestions();
    ASSERT_EQ(calls.size(), 1u);
    const auto& preview = previews.back();
    std::vector<std::string> reviewed;
    for (const auto& item : preview.items) reviewed.push_back(item.candidateID);
    // Eight of the nine local candidates, in local order. The ninth takes no part in the request.
    EXPECT_EQ(reviewed, std::vector(local.begin(), local.begin() + 8));
    // What goes out is exactly what was reviewed.
    std::vector<std::string> sent;
    // The parsed document is kept in a variable because the loop walks a reference into it.
    const auto firstPayload = nlohmann::json::parse(calls[0].user);
    for (const auto& item : firstPayload["candidates"]) sent.push_back(item["candidateID"]);
    EXPECT_EQ(sent, reviewed);
    EXPECT_TRUE(model->isRequestingAI());
    EXPECT_EQ(model->statusAction().kind, Kind::cancelAI);
    EXPECT_EQ(model->statusTone(), BannerTone::neutral);
    EXPECT_FALSE(model->aiSortEnabled());
    // Dismissing is ignored for now: the answer is checked against the candidates that were sent,
    // and the list must not change under it.
    model->dismissCandidate(model->unboundPool().front());
    EXPECT_TRUE(recorded.empty()) << "no dismissal while a request runs";

    // The AI reorders by proposing for the last sent one; the ninth stays after the eight.
    calls[0].complete(R"([{"candidateID":")" + local[7] + R"(","pattern":"URD","rationale":"Up and away"}])");
    run();
    ASSERT_TRUE(model->aiOrganizedUnboundPool());
    // The ninth keeps its place at the end. The entry at index 7 is the same candidate as before,
    // now with the AI's pattern and its mark.
    EXPECT_EQ(ids(*model->aiOrganizedUnboundPool()), local);
    EXPECT_TRUE((*model->aiOrganizedUnboundPool())[7].isFromAI);
    EXPECT_EQ((*model->aiOrganizedUnboundPool())[7].recommendedPattern, "URD");
    EXPECT_EQ(model->statusAction().kind, Kind::revertToLocal);
    EXPECT_EQ(model->statusTone(), BannerTone::success);

    // Again: the local eight are sent, not the AI's list.
    model->requestAISuggestions();
    ASSERT_EQ(calls.size(), 2u);
    sent.clear();
    const auto secondPayload = nlohmann::json::parse(calls[1].user);
    for (const auto& item : secondPayload["candidates"]) sent.push_back(item["candidateID"]);
    // After the first answer an organised list exists, but the request is built from the local
    // pool again, so the AI's own output is never fed back to it.
    EXPECT_EQ(sent, std::vector(local.begin(), local.begin() + 8));
}

TEST_F(ShortcutSuggestionsCardModelTest, EachAnswerAndFailureLeavesUsableLocalSuggestionsWithItsNotice) {
    keyboard = ninePressed();
    open();
    const auto local = ids(model->unboundPool());
    struct Case {
        const char* name;
        std::string answer; // empty: a failure with `failure`
        std::string failure;
        bool organised;
        std::string notice;
        Kind action;
        bool error;
    };
    const std::string unusable = text("ai.suggestions.status.ai_unusable_fallback");
    // An answer that arrives but holds no usable proposal is no error: the notice is neutral in
    // kind and offers nothing to click. A failed request is an error and offers a retry. Text
    // around the JSON, as in "Sure: [...]", does not spoil a valid proposal, while an identity
    // that was not sent does.
    const std::vector<Case> cases{
        {"a proposal for a sent candidate", R"(Sure: [{"candidateID":")" + local[0] + R"(","pattern":"UL","rationale":"r"}])", "", true,
         text("ai.suggestions.status.ai_ready"), Kind::revertToLocal, false},
        {"only the ninth, which was not sent", R"([{"candidateID":")" + local[8] + R"(","pattern":"UL","rationale":"r"}])", "", false,
         unusable, Kind::none, false},
        {"an identity made up", R"({"suggestions":[{"candidateID":"kbd_invented","pattern":"UL","rationale":"r"}]})", "", false, unusable,
         Kind::none, false},
        {"no JSON at all", "I cannot help with that.", "", false, unusable, Kind::none, false},
        {"a service error", "", "  HTTP 500 \n", false, "Could not optimize with AI: HTTP 500 Local suggestions remain ready below.",
         Kind::retryAI, true},
        {"an error without text", "", " ", false, unusable, Kind::retryAI, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves an organised list and the next expects none, so each round has to
        // drop the earlier result before its own answer is judged.
        model->reloadLocalCandidates();
        model->requestAISuggestions();
        ASSERT_FALSE(calls.empty());
        // The newest call belongs to this round, as calls of earlier rounds stay in the list.
        if (!c.answer.empty()) calls.back().complete(c.answer);
        else calls.back().error(c.failure);
        run();
        EXPECT_FALSE(model->isRequestingAI());
        EXPECT_EQ(model->aiOrganizedUnboundPool().has_value(), c.organised);
        // The failure text is trimmed before it is placed in the sentence: "  HTTP 500 \n" shows
        // as "HTTP 500". A text of spaces only leaves nothing to show, so the general notice
        // stands in.
        EXPECT_EQ(status(), c.notice);
        EXPECT_EQ(model->statusAction().kind, c.action);
        EXPECT_EQ(model->statusIsError(), c.error);
        EXPECT_EQ(ids(model->unboundPool()), local) << "the local list is untouched";
        if (c.organised) {
            // Only the candidate with a proposal carries the AI mark; the others appear in the
            // organised list as local suggestions.
            for (const auto& candidate : *model->aiOrganizedUnboundPool())
                EXPECT_EQ(candidate.isFromAI, candidate.candidateID == local[0]);
        }
    }

    // Cancelled, then the answer arrives: nothing changes.
    model->reloadLocalCandidates();
    model->requestAISuggestions();
    // The notice's action is the cancel action while a request runs, so the click ends it.
    model->statusActionClicked();
    EXPECT_EQ(status(), text("ai.suggestions.status.ai_cancelled"));
    EXPECT_TRUE(calls.back().task->isCancelled());
    // The stored callback can still be called after the cancellation, as a late answer would do.
    // The model has to ignore it and keep the cancelled notice.
    calls.back().complete(R"([{"candidateID":")" + local[0] + R"(","pattern":"UL","rationale":"late"}])");
    run();
    EXPECT_FALSE(model->aiOrganizedUnboundPool());
    EXPECT_EQ(status(), text("ai.suggestions.status.ai_cancelled"));
}

TEST_F(ShortcutSuggestionsCardModelTest, NothingIsSentWhileTheAIIsOffOrLocalSortingIsTicked) {
    keyboard = ninePressed();
    config.ai.enableAIAssistants = false;
    open();
    model->requestAISuggestions();
    // The check for a disabled AI comes before the review, so the user is not asked to approve
    // something that could not be sent.
    EXPECT_TRUE(previews.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(status(), "Could not optimize with AI: " + text("ai.status.request_feature_disabled") + " Local suggestions remain ready below.");
    EXPECT_EQ(model->statusAction().kind, Kind::openAIConfig);
    EXPECT_TRUE(model->statusIsError());

    // A failure offers Retry; ticking local sorting replaces it and keeps the AI button off.
    config.ai.enableAIAssistants = true;
    // The switch was changed in the stored configuration alone, without telling the model, so the
    // model must read the configuration afresh for each request.
    model->requestAISuggestions();
    ASSERT_EQ(calls.size(), 1u);
    calls[0].error("timeout");
    run();
    EXPECT_EQ(model->statusAction().kind, Kind::retryAI);
    model->setLocalOnly(true);
    EXPECT_EQ(status(), text("ai.suggestions.status.local_only_active"));
    EXPECT_FALSE(model->aiSortEnabled());
    model->requestAISuggestions();
    // Still the one earlier call: with local sorting ticked a request does not start, even when
    // asked for directly and not through the button.
    EXPECT_EQ(calls.size(), 1u);
    model->setLocalOnly(false);
    // Unticking removes the notice that ticking put there, and the earlier failure does not come
    // back.
    EXPECT_FALSE(model->showsStatus());
    EXPECT_TRUE(model->aiSortEnabled());

    // Ticking it during a request cancels silently.
    model->requestAISuggestions();
    ASSERT_EQ(calls.size(), 2u);
    model->setLocalOnly(true);
    // The task is cancelled, but the notice speaks of local sorting and not of a cancellation.
    EXPECT_TRUE(calls[1].task->isCancelled());
    EXPECT_EQ(status(), text("ai.suggestions.status.local_only_active"));

    // A dismissal notice survives unticking.
    model->dismissCandidate(model->unboundPool().front());
    model->setLocalOnly(false);
    // Unticking may only clear the notice about local sorting. Clearing a dismissal notice would
    // take away the user's way to undo it.
    EXPECT_EQ(model->statusAction().kind, Kind::undoDismiss);
}

// Consent switched off on the AI page goes through the gate as the page's session sends it: the
// denial comes first, then the write. Written, the card names the missing consent; a write that
// did not land leaves the stored switch on under the denial, which is the pause.
TEST_F(ShortcutSuggestionsCardModelTest, ConsentTurnedOffIsNamedAsSuchAndOnlyAnUnwrittenChangeIsAPause) {
    struct Case {
        const char* name;
        bool written;
        const char* reason;
        Kind action;
    };
    // Both cases start with the same denial and differ only in whether the change was stored. The
    // first leads to the settings, where the user can give consent again; the second offers no
    // action.
    for (const Case& c : {Case{"written", true, "ai.error.data_transfer_consent", Kind::openAIConfig},
                          Case{"not written", false, "ai.status.runtime_paused", Kind::none}}) {
        // Runs a second time within the same test, so that the second case begins with a
        // configuration that still has the consent the first one removed.
        SetUp();
        keyboard = ninePressed();
        // The gate hands its work to the main loop, so nothing it schedules happens before the
        // next run.
        RuntimePrivacy gate(config, [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); });
        // From here on the gate denies the transfer, while the stored configuration still allows
        // it.
        const auto intent = gate.begin(RuntimePrivacy::Field::transfer, false);
        if (c.written) {
            config.ai.hasAcknowledgedDataTransfer = false;
            // The order matters: the stored value changes first, the gate then learns of it, and
            // only then is the intent settled without an error.
            gate.update(config);
            gate.acknowledge(intent, std::nullopt);
        }
        run();
        auto e = environment();
        // The environment holds a plain pointer to a gate that lives for one turn of the loop.
        e.ai.privacy = &gate;
        model = ShortcutSuggestionsCardModel::make(std::move(e));
        model->confirmAIPayloadPreview = [this](const AIShortcutPayloadPreview& preview) {
            previews.push_back(preview);
            return true;
        };
        model->reloadLocalCandidates();
        model->requestAISuggestions();
        EXPECT_TRUE(calls.empty()) << c.name;
        EXPECT_EQ(status(), "Could not optimize with AI: " + text(c.reason) + " Local suggestions remain ready below.") << c.name;
        EXPECT_EQ(model->statusAction().kind, c.action) << c.name;
        // The model has to go before the gate it points to. Running the loop afterwards finishes
        // posted work while the gate still exists.
        model.reset();
        run();
    }
}

TEST_F(ShortcutSuggestionsCardModelTest, ASettingsChangeDuringARequestCancelsItAndKeepsTheLocalOrder) {
    keyboard = ninePressed();
    open();
    model->requestAISuggestions();
    ASSERT_EQ(calls.size(), 1u);
    config.ai.modelName = "another";
    // The request was built with the former model name, so its answer would no longer belong to
    // the current settings. The model cancels it on this notice.
    model->configurationChanged();
    EXPECT_FALSE(model->isRequestingAI());
    EXPECT_TRUE(calls[0].task->isCancelled());
    EXPECT_EQ(status(), text("ai.suggestions.status.settings_changed_local"));
    // A late answer again, to show that cancelling on a settings change closes the same path as
    // cancelling by hand.
    calls[0].complete(R"([{"candidateID":"x","pattern":"UL","rationale":"r"}])");
    run();
    EXPECT_FALSE(model->aiOrganizedUnboundPool());
}

// ---- Undo of a save --------------------------------------------------------------------------

TEST(ShortcutSuggestionsUndo, RemovingASavedGestureRestoresWhatItReplacedAndDropsAProfileItCreated) {
    const auto rule = [](const char* name, const char* pattern) {
        return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), ActionModel::window(WindowActionType::center),
                                 true);
    };
    // The saved and the replaced rule share the pattern "DR", the situation in which saving one
    // displaces the other. The kept rule has its own pattern and must survive each case.
    const GestureRule kept = rule("Kept", "U"), replaced = rule("Old", "DR"), saved = rule("New", "DR");
    const UUID globalID = UUID::random(), appID = UUID::random();
    struct Result {
        std::vector<std::string> globalRules;
        bool appProfileKept;
    };
    struct Case {
        const char* name;
        std::vector<GestureRule> globalRules, appRules;
        SavedShortcutGestureReceipt receipt;
        // Empty means that the removal reports failure, which is different from a success that
        // changes nothing.
        std::optional<Result> expected; // none: the edit fails
    };
    // A receipt holds the profile, the saved rule, the rule it replaced and whether saving created
    // the profile. In the first case {New, Old's place taken, Kept} turns from New, Kept into
    // Kept, Old. A created profile goes only when no rules are left, and the global one stays even
    // then. A rule already gone is no failure; a missing profile is.
    const std::vector<Case> cases{
        {"a replaced rule goes back at the end", {saved, kept}, {}, {globalID, saved, replaced, false}, Result{{"Kept", "Old"}, true}},
        {"a created profile left empty goes", {kept}, {saved}, {appID, saved, std::nullopt, true}, Result{{"Kept"}, false}},
        {"a created profile that kept rules stays", {kept}, {saved, kept}, {appID, saved, std::nullopt, true}, Result{{"Kept"}, true}},
        {"the global profile stays even when empty", {saved}, {}, {globalID, saved, std::nullopt, true}, Result{{}, true}},
        {"the saved rule removed elsewhere", {kept}, {}, {globalID, saved, std::nullopt, false}, Result{{"Kept"}, true}},
        {"the profile gone", {kept}, {}, {UUID::random(), saved, std::nullopt, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config;
        config.profiles.resize(2);
        config.profiles[0].id = globalID;
        config.profiles[0].bundleIdentifier = "*";
        config.profiles[0].rules = c.globalRules;
        config.profiles[1].id = appID;
        config.profiles[1].bundleIdentifier = "org.example.editor";
        config.profiles[1].rules = c.appRules;
        const auto out = ShortcutSuggestions::removeSavedGesture(config, c.receipt);
        // Ends the test on a mismatch, so that the reads below never touch an empty result.
        ASSERT_EQ(out.has_value(), c.expected.has_value());
        if (!out) continue;
        std::vector<std::string> names;
        for (const auto& r : out->profiles[0].rules) names.push_back(r.name);
        EXPECT_EQ(names, c.expected->globalRules);
        // Two profiles left means that the application's own profile is still there.
        EXPECT_EQ(out->profiles.size() == 2, c.expected->appProfileKept);
    }
}

TEST_F(ShortcutSuggestionsCardModelTest, UndoWritesOnlyOnARealChangeAndKeepsTheOfferWhenTheWriteIsRefused) {
    keyboard = ninePressed();
    open();
    // Copied before the gesture is added, so the undo can be compared with the complete earlier
    // configuration and not just with its rule list.
    const AppConfig before = config;
    const auto candidate = model->unboundPool().front();
    const auto saved = GestureRule::make(UUID::random(), "Command 0", "RU", GestureType::mouseStroke("RU"),
                                         ActionModel::shortcut(candidate.shortcut), true);
    // The test stores the rule itself, as the gesture editor is not involved. The write counter
    // therefore still stands at zero when the model is told of the save.
    config.profiles[0].rules.push_back(saved);
    const auto canonical = ShortcutSuggestions::canonicalFeedbackKey(candidate);
    model->handleSavedGesture({config.profiles[0].id, saved, std::nullopt, false}, "legacy|key", canonical);
    // The stored pattern "RU" is shown as arrows, right and then up.
    EXPECT_EQ(status(), "Saved \"Command 0\" as gesture → ↑.");
    EXPECT_EQ(model->statusTone(), BannerTone::success);
    EXPECT_EQ(ids(model->boundPool()), std::vector{candidate.candidateID}) << "the candidate now shows in Saved";

    nextWrite = ConfigurationUpdateResult::conflict;
    // The click tries to undo, but the write is refused. Receipt, action and feedback all stay, so
    // the same click can succeed later.
    model->statusActionClicked();
    EXPECT_TRUE(model->lastSavedReceipt());
    EXPECT_EQ(model->statusAction().kind, Kind::undoSave);
    EXPECT_TRUE(cleared.empty());

    nextWrite = ConfigurationUpdateResult::saved;
    model->statusActionClicked();
    EXPECT_EQ(config, before);
    // One write and one application of the configuration in total; the refused attempt counts as
    // neither.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(applied, 1);
    // Both keys handed over with the save are cleared, the older form first.
    EXPECT_EQ(cleared, (std::vector<std::string>{"legacy|key", *canonical}));
    EXPECT_FALSE(model->lastSavedReceipt());
    EXPECT_EQ(status(), text("ai.suggestions.status.undone"));
    // The receipt was dropped with the successful undo, so a second call has nothing to work on.
    model->undoLastSavedGesture();
    EXPECT_EQ(writes, 1) << "only once";

    // A manual shortcut becomes a candidate the engine would make: its host's key, a free stroke.
    const auto manual = model->manualCandidate("org.example.editor", "Editor", "Export", *CanonicalShortcutKey(14, cmd).shortcutAction());
    ASSERT_TRUE(manual);
    EXPECT_TRUE(manual->candidateID.starts_with("manual_"));
    // The key follows from the candidate's own content, so a manual entry and later feedback on it
    // meet under one key.
    EXPECT_EQ(manual->feedbackKey, ShortcutSuggestions::canonicalFeedbackKey(*manual));
    EXPECT_FALSE(manual->recommendedPattern.empty());
    EXPECT_EQ(manual->rationale, text("ai.suggestions.meta.manual"));
    EXPECT_FALSE(manual->existingGesture);
}

// ---- Against a local HTTP server, through the real AI client -----------------------------------

std::string sse(const std::string& content) {
    // One server-sent event with the whole answer in a single delta, then the marker that ends the
    // stream. The blank line after each event closes it, and the innermost braces make a list
    // holding one choice object.
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", content}}}, {"finish_reason", "stop"}}}}}.dump() +
           "\n\ndata: [DONE]\n\n";
}

// Reuses the fixture's configuration and candidates but replaces the scripted client, so request
// building, transfer and parsing of the stream run for real.
class ShortcutSuggestionsServerTest : public ShortcutSuggestionsCardModelTest {
protected:
    void openAgainst(LocalHttpServer& server) {
        config.ai.endpoint = server.url("/v1/");
        auto e = environment();
        // Drops the scripted client as a whole before the real one is set, so no part of it can
        // answer by mistake.
        e.streamClient = {};
        e.streamClient.start = [this](const AIModelContent& content, const std::string& prompt, const std::vector<AIChatMessage>& history,
                                      const AIConfig& ai, AIStreamClient::Callback token, AIStreamClient::Callback complete,
                                      AIStreamClient::Callback error) {
            return service.streamCompletion(content, prompt, history, ai, std::nullopt, std::move(token), std::move(complete), std::move(error));
        };
        model = ShortcutSuggestionsCardModel::make(std::move(e));
        model->confirmAIPayloadPreview = [](const AIShortcutPayloadPreview&) { return true; };
        model->reloadLocalCandidates();
    }
    // Runs the loop until the condition holds or the limit of 10 is reached; the result tells
    // which, so a hanging request fails the test instead of blocking it.
    bool waitFor(const std::function<bool()>& done) { return platform::MainLoop::shared().runUntil(done, 10); }
    // As a member of the derived class it is destroyed before the base's members, the model among
    // them. That works because TearDown has already released the model.
    AIService service{AIService::Options{}};
};

TEST_F(ShortcutSuggestionsServerTest, AProposalForACandidateThatWasNotSentIsIgnored) {
    keyboard = ninePressed();
    std::string ninth;
    // The handler takes the identity by reference because the server must exist before the model
    // does, and the candidate is known only after the model has loaded. It is filled in before the
    // request goes out.
    LocalHttpServer server([&ninth](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        connection.write(sse(R"([{"candidateID":")" + ninth + R"(","pattern":"UL","rationale":"Not yours"},)"
                             R"({"candidateID":"kbd_elsewhere","pattern":"LU","rationale":"Nor this"}])"));
    });
    openAgainst(server);
    // Needed before the ninth entry is read.
    ASSERT_EQ(model->unboundPool().size(), 9u);
    ninth = model->unboundPool()[8].candidateID;
    const auto local = ids(model->unboundPool());
    model->requestAISuggestions();
    ASSERT_TRUE(waitFor([&] { return !model->isRequestingAI(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto body = nlohmann::json::parse(server.requests()[0].body);
    // The message content is itself a JSON text inside the JSON body, so it is parsed a second
    // time. The last message is the one that carries the candidates.
    const auto user = nlohmann::json::parse(body["messages"].back()["content"].get<std::string>());
    EXPECT_EQ(user["candidates"].size(), 8u);
    for (const auto& item : user["candidates"]) EXPECT_NE(item["candidateID"], ninth);
    // Both proposals name candidates that were not sent, one of them real and one made up. With
    // none left the local list stays as it was, and the notice is the same as for an unreadable
    // answer.
    EXPECT_FALSE(model->aiOrganizedUnboundPool());
    EXPECT_EQ(status(), text("ai.suggestions.status.ai_unusable_fallback"));
    EXPECT_EQ(ids(model->currentCandidates()), std::vector(local.begin(), local.begin() + 6));
    EXPECT_TRUE(std::ranges::none_of(model->unboundPool(), [](const ShortcutGestureCandidate& c) { return c.isFromAI; }));
}

TEST_F(ShortcutSuggestionsServerTest, AProposalForASentCandidateReordersTheList) {
    keyboard = ninePressed();
    std::string third;
    LocalHttpServer server([&third](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        connection.write(sse(R"([{"candidateID":")" + third + R"(","pattern":"UR","rationale":"Easy to recall"}])"));
    });
    openAgainst(server);
    // Index 2 lies within the eight that are sent and the six that are shown, so its proposal is
    // both accepted and visible.
    third = model->unboundPool()[2].candidateID;
    model->requestAISuggestions();
    ASSERT_TRUE(waitFor([&] { return !model->isRequestingAI(); }));
    ASSERT_TRUE(model->aiOrganizedUnboundPool());
    const auto& shown = model->currentCandidates();
    // Searched by identity, because the AI's answer may move the candidate to another row.
    const auto picked = std::ranges::find_if(shown, [&](const ShortcutGestureCandidate& c) { return c.candidateID == third; });
    // The lines below read through this position, so a candidate that is not shown ends the test
    // here.
    ASSERT_NE(picked, shown.end());
    EXPECT_TRUE(picked->isFromAI);
    EXPECT_EQ(picked->recommendedPattern, "UR");
    EXPECT_EQ(picked->rationale, "Easy to recall");
    EXPECT_EQ(model->statusAction().kind, Kind::revertToLocal);
}

} // namespace
} // namespace morvane::app
