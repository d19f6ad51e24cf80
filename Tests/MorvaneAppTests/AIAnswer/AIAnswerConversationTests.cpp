/*
 * Runs a real AIAnswerConversation against a recording view and a scripted stream client, and
 * checks what would be shown, sent and remembered. The fixture's environment puts every started
 * request into `started`; a test then plays the network by calling that request's token, complete
 * and error callbacks itself. Their effects reach the window through the main loop, so a test
 * calls settle() before it looks at them. What the view was told lies in a state shared with the
 * test, because the conversation owns the view. The main loop is shared by the whole process, so
 * every test resets it before and after.
 */
#include "MorvaneApp/AppState/AIAnswer/AIAnswerConversation.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include "AIAnswerTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// Records what the conversation asks the window to show.
struct FakeView final : AIAnswerView {
    // Kept apart from the view, which is moved into the conversation: the test holds its own
    // pointer and can read the state without reaching through the owner.
    struct State {
        std::string transcript;
        std::string title;
        std::string badge;
        AIStatusDot dot = AIStatusDot::blue;
        bool streamingButton = false;
        std::string composer;
        bool visible = false;
        int presents = 0;
        // Whole draws are counted apart from appends, so a test can tell a redrawn transcript from
        // one that only grew.
        int transcriptShows = 0;
        int appends = 0;
        // Byte offset in `transcript` where the replaceable tail begins; what lies before it stays
        // when the next piece is appended.
        std::size_t tailStart = 0;
        std::string wholeText;
        // The end of a fade is held here instead of being run, so the test decides when it comes,
        // even after the panel was presented again.
        std::function<void()> pendingFade;
        std::vector<std::string> copied;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    // A whole draw leaves no tail: the offset is put at the end, so the next append cuts nothing
    // off.
    void showTranscript(const StyledText& text) override {
        state->transcript = text.string();
        state->tailStart = state->transcript.size();
        ++state->transcriptShows;
    }
    // Swaps the old tail for new text and a new tail. With "ab*" shown and the tail starting at 2,
    // adding "c" with the tail "*" cuts back to "ab", grows to "abc", moves the offset to 3 and
    // ends as "abc*". The offset is set from this string's own size, so the resize does not
    // lengthen it.
    void appendToTranscript(const StyledText& added, const StyledText& tail) override {
        auto& shown = state->transcript;
        shown.resize(state->tailStart);
        shown += added.string();
        state->tailStart = shown.size();
        shown += tail.string();
        ++state->appends;
    }
    void showWholeText(const std::string&, const std::string& text) override { state->wholeText = text; }
    void scrollToEnd() override {}
    void setTitle(const std::string& title) override { state->title = title; }
    void setBadge(const std::string& text) override { state->badge = text; }
    void setStatusDot(AIStatusDot dot) override { state->dot = dot; }
    void setSendButton(bool streaming, bool) override { state->streamingButton = streaming; }
    std::string composerText() const override { return state->composer; }
    void setComposerText(const std::string& text) override { state->composer = text; }
    void focusComposer() override {}
    void setReplaceEnabled(bool) override {}
    void showCopyConfirmation(bool) override {}
    // Answers whether an image was given at all; its content is not looked at.
    bool setVisualContextImage(const std::optional<std::string>& image) override { return image.has_value(); }
    void present(const platform::Rect&) override {
        state->visible = true;
        ++state->presents;
    }
    // The panel stays visible here until orderOut() is called, and a second fade replaces the
    // callback of the first.
    void fadeOut(double, std::function<void()> done) override { state->pendingFade = std::move(done); }
    void orderOut() override { state->visible = false; }
    bool isVisible() const override { return state->visible; }
};

// One started request of the scripted client: its callbacks and what it was sent.
struct Started {
    AIModelContent content;
    std::vector<AIChatMessage> history;
    std::string systemPrompt;
    // Called by the tests in place of the network, in whatever order a case needs, also after the
    // request was abandoned.
    AIStreamClient::Callback token, complete, error;
    // Made anew for every request and shared with the conversation, so a cancel on its side shows
    // in isCancelled() here.
    std::shared_ptr<AIStreamTask> task = std::make_shared<AIStreamTask>();
};

// Settings under which a presented question starts a request at once; the cases then take away the
// key, the consent or a switch.
AIConfig ready() { return testing::readyAIConfig(); }

class AIAnswerConversationTest : public ::testing::Test {
public:
    // Work left on the shared loop by an earlier test would otherwise run inside this one.
    void SetUp() override {
        platform::MainLoop::shared().reset();
        makeConversation(nullptr);
    }
    // A new conversation whose settings go through `privacy` (none: no gate).
    void makeConversation(RuntimePrivacy* privacy) {
        hud.reset();
        auto view = std::make_unique<FakeView>();
        // Taken before the view is moved into the conversation below; afterwards `view` is empty.
        shown = view->state;
        AIAnswerEnvironment e;
        // The settings are read through the lambda when asked for, so assigning `current` is
        // enough to change them. The center and the gate are passed as plain pointers and have to
        // outlive the conversation.
        e.configuration = {[this] { return current; }, &center, privacy};
        // Sends nothing: it records the request and returns, and the answer comes when the test
        // calls the stored callbacks.
        e.streamClient.start = [this](const AIModelContent& content, const std::string& prompt, const std::vector<AIChatMessage>& history,
                                      const AIConfig&, AIStreamClient::Callback token, AIStreamClient::Callback complete,
                                      AIStreamClient::Callback error) {
            // The values follow the order of Started's members, where the history comes before the
            // prompt, not the order of the parameters. `task` is left out and gets its default, a
            // new task.
            started.push_back({content, history, prompt, token, complete, error});
            return started.back().task;
        };
        // No application to paste into, which is what the replace test relies on.
        e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
        e.copyText = [this](const std::string& text) { shown->copied.push_back(text); };
        // Work is queued on the main loop, not run in place, so it waits until settle().
        e.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
        e.after = [](double seconds, std::function<void()> work) { platform::MainLoop::shared().after(seconds, std::move(work)); };
        hud = AIAnswerConversation::make(nullptr, std::move(e), std::move(view));
    }
    // A consent gate mirroring `current`, delivering on the main loop, and a conversation behind it.
    RuntimePrivacy& useGate() {
        AppConfig config = AppConfig::makeFactoryDefault();
        config.ai = current;
        // The old conversation goes before the gate it watches.
        hud.reset();
        // The gate takes its own settings from `config`, so `current` must be in its final form
        // before useGate() is called; later changes reach it through update().
        gate = std::make_unique<RuntimePrivacy>(config, [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); });
        // This also replaces `shown` with the state of a new view, while `started` keeps the
        // requests recorded so far.
        makeConversation(gate.get());
        return *gate;
    }
    // The settings were written: the gate and the change notice follow, as in the program.
    void changeSettings(const std::function<void(AIConfig&)>& change) {
        change(current);
        if (gate) {
            AppConfig config = AppConfig::makeFactoryDefault();
            config.ai = current;
            // The gate learns the new settings before the notice goes out, so a conversation that
            // reads both on the notice finds them in agreement.
            gate->update(config);
        }
        center.post(std::string(ConfigManager::configChangedNotification));
        settle();
    }
    static AppProfile globalProfile() {
        AppProfile profile;
        profile.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        profile.appName = "Global";
        return profile;
    }
    // The label emoji in its emoji form (U+1F3F7 with U+FE0F) and a space come before the text;
    // the tests compare the whole badge byte for byte.
    static std::string badge(const std::string& context) { return "\U0001F3F7\uFE0F " + context; }
    void TearDown() override {
        // The conversation goes before the gate it points to, and the loop is emptied last, so
        // work either of them had queued does not run in a later test.
        hud.reset();
        gate.reset();
        platform::MainLoop::shared().reset();
    }
    void present(const std::string& question) {
        // Leaves out the selection, so the conversation sees a question asked without one.
        hud->present({.title = "T", .content = AIModelContent::text(question), .nearRect = {}, .config = current});
    }
    static void settle() { platform::MainLoop::shared().runUntilIdle(); }

    AIConfig current = ready();
    platform::NotificationCenter center;
    std::unique_ptr<RuntimePrivacy> gate;
    std::vector<Started> started;
    std::shared_ptr<FakeView::State> shown;
    std::shared_ptr<AIAnswerConversation> hud;
};

// Follows one request from the waiting text through two tokens to the finished turn, then asks a
// second question on top of it.
TEST_F(AIAnswerConversationTest, TokensStreamInAndTheCompletionBecomesAnAnswerTurn) {
    present("Q1");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].history.empty()) << "the first request of a conversation has no history";
    EXPECT_EQ(started[0].systemPrompt, AIAnswerConversation::conversationPrompt);
    EXPECT_EQ(shown->transcript, L10n::tr("ai.hud.thinking"));
    EXPECT_EQ(shown->dot, AIStatusDot::cyan);
    EXPECT_TRUE(hud->isStreaming());
    EXPECT_TRUE(shown->streamingButton);
    started[0].token("Hel");
    started[0].token("lo");
    settle();
    // The two tokens are joined into one text under the heading, and the dot after it marks an
    // answer still arriving.
    EXPECT_NE(shown->transcript.find("AI\nHello\n ●"), std::string::npos) << shown->transcript;
    started[0].complete("Hello");
    settle();
    EXPECT_EQ(hud->conversation(), (std::vector<AIChatMessage>{{AIChatMessage::Role::user, "Q1"}, {AIChatMessage::Role::assistant, "Hello"}}));
    EXPECT_EQ(shown->dot, AIStatusDot::green);
    EXPECT_FALSE(hud->isStreaming());
    EXPECT_FALSE(hud->requestID());

    // A follow-up carries every earlier turn as history and the question as the content only.
    shown->composer = "  Q2 \n";
    // The same button sends when nothing streams and stops when something does; here the first
    // answer is finished, so it sends.
    hud->sendOrStopClicked();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].history.size(), 2u);
    // The blanks and the line break around "  Q2 \n" are trimmed before sending.
    EXPECT_EQ(started[1].content, AIModelContent::text("Q2"));
    EXPECT_EQ(shown->composer, "");
    EXPECT_EQ(shown->dot, AIStatusDot::cyan);
}

// An answer of any length: its tokens are drawn once a frame by what they add, the transcript is
// not drawn again for each, and what it shows of the answer is bounded, with a link to the whole.
TEST_F(AIAnswerConversationTest, ALongAnswerStreamsByWhatItAddsAndShowsABoundedPartWithTheWholeALinkAway) {
    // With a virtual clock time moves only in nextFrame(), so the number of frames, and with it
    // the number of draws, does not depend on the speed of the machine.
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    const auto nextFrame = [&] {
        // Moves time on by one frame, which makes the waiting draw due; settle() then runs it.
        clock->advance(AIAnswerConversation::frameSeconds);
        settle();
    };
    present("Q");
    const std::string token = "word **b** `c` ";
    std::string sent;
    const int tokens = 20000;
    for (int i = 0; i < tokens; ++i) {
        // A piece has 15 bytes and every eighth one a line break more, so 20000 of them make
        // 300000 + 2500 = 302500 bytes.
        const auto piece = token + (i % 8 == 7 ? "\n" : "");
        started[0].token(piece);
        sent += piece;
        // Tokens come faster than frames: ten a frame.
        if (i % 10 == 9) nextFrame();
    }
    // One frame more than the 2000 of the loop, for anything still waiting to be drawn; the upper
    // bound of 2001 appends below allows for it.
    nextFrame();
    EXPECT_EQ(hud->accumulatedText(), sent);
    EXPECT_LE(shown->transcriptShows, 3) << "the transcript is drawn whole once, at the first token";
    EXPECT_GT(shown->appends, tokens / 10 - 10) << "then every frame adds what came";
    EXPECT_LE(shown->appends, tokens / 10 + 1) << "at most one a frame";
    // The 1000 bytes above the limit leave room for what stands around the answer, such as its
    // heading and the line about the characters not shown.
    EXPECT_LT(shown->transcript.size(), AIAnswerTranscript::shownTextLimit + 1000) << "a bounded part of " << sent.size() << " bytes";
    EXPECT_NE(shown->transcript.find("more characters are not shown here."), std::string::npos);
    // The number in the link is the place of the turn: the question is 0, its answer 1, already
    // while the answer still streams.
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://show-answer-1"));
    EXPECT_EQ(shown->wholeText, sent) << "the live answer's whole text";

    started[0].complete(sent);
    settle();
    EXPECT_LT(shown->transcript.size(), AIAnswerTranscript::shownTextLimit + 1000);
    EXPECT_EQ(shown->transcript.find(" ●"), std::string::npos) << "the finished answer has no live dot";
    // Cleared so that the check below cannot pass on the text the first link left behind.
    shown->wholeText.clear();
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://show-answer-1"));
    EXPECT_EQ(shown->wholeText, sent);
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://show-answer-9")) << "one of the window's links, for no turn";
    // The conversation and its timed work go while the virtual clock is still installed, so none
    // of it is measured against another clock.
    hud.reset();
    platform::MainLoop::shared().reset();
    platform::installClock(nullptr);
}

// The request identity and the presentation token: whatever an abandoned request delivers later
// changes nothing.
TEST_F(AIAnswerConversationTest, LateEventsOfAStoppedOrReplacedRequestAreDropped) {
    struct Case {
        const char* name;
        // Gets the fixture as well as the conversation, because replacing a request goes through
        // the fixture's present().
        std::function<void(AIAnswerConversation&, AIAnswerConversationTest&)> abandon;
    };
    const std::vector<Case> cases = {
        {"stop", [](AIAnswerConversation& h, AIAnswerConversationTest&) { h.sendOrStopClicked(); }},
        {"new chat", [](AIAnswerConversation& h, AIAnswerConversationTest&) { h.startNewChat(); }},
        {"close", [](AIAnswerConversation& h, AIAnswerConversationTest&) { h.closeHUD(); }},
        {"another request", [](AIAnswerConversation&, AIAnswerConversationTest& t) { t.present("other"); }},
    };
    for (const auto& c : cases) {
        // The cases share one conversation, so the list is emptied to make started[0] the request
        // of this case.
        started.clear();
        present("Q");
        const auto firstID = hud->requestID();
        ASSERT_TRUE(firstID) << c.name;
        started[0].token("partial");
        settle();
        // A token already on its way when the request is abandoned.
        started[0].token(" late-before");
        // Nothing has run the loop since the token above, so it is delivered only at the settle()
        // further down, when its request is already gone. A check made only when the token arrives
        // from the client would let it through.
        c.abandon(*hud, *this);
        EXPECT_NE(hud->requestID(), firstID) << c.name;
        EXPECT_TRUE(started[0].task->isCancelled()) << c.name;
        // Taken after the abandoning, which may itself change the turns: a stop keeps "partial" as
        // an answer. What counts is that nothing changes from here on.
        const auto before = hud->conversation();
        const auto accumulated = hud->accumulatedText();
        started[0].token(" late");
        started[0].complete("late completion");
        started[0].error("HTTP 500");
        settle();
        EXPECT_EQ(hud->conversation(), before) << c.name;
        EXPECT_EQ(hud->accumulatedText(), accumulated) << c.name;
        // The word is part of the queued token, the later token and the completion, but not of
        // "partial", so one search covers all three.
        EXPECT_EQ(shown->transcript.find("late"), std::string::npos) << c.name << ": " << shown->transcript;
    }
}

TEST_F(AIAnswerConversationTest, StoppingKeepsWhatArrivedAndNothingBeforeTheFirstToken) {
    present("Q");
    const auto shows = shown->transcriptShows;
    hud->sendOrStopClicked();
    EXPECT_EQ(hud->conversation(), (std::vector<AIChatMessage>{{AIChatMessage::Role::user, "Q"}}));
    EXPECT_EQ(shown->transcriptShows, shows) << "nothing arrived: the transcript is not redrawn";
    EXPECT_EQ(shown->dot, AIStatusDot::orange);

    present("Q");
    // The second present() added a second request, so the live one is the last in the list.
    started.back().token("so far");
    settle();
    hud->sendOrStopClicked();
    EXPECT_EQ(hud->conversation().back(), (AIChatMessage{AIChatMessage::Role::assistant, "so far"}));
    EXPECT_FALSE(shown->streamingButton);
}

TEST_F(AIAnswerConversationTest, ComposerGuardsAndEachPresentationRaisesTheToken) {
    present("Q");
    const auto token = hud->presentationToken();
    shown->composer = "while streaming";
    hud->composerSubmitted();
    EXPECT_EQ(started.size(), 1u) << "Return while streaming sends nothing";
    started[0].complete("A");
    // Ends the stream, so that the blank composer below is refused for being blank and not for a
    // stream still running.
    settle();
    shown->composer = " \n\t";
    hud->composerSubmitted();
    EXPECT_EQ(started.size(), 1u) << "a blank composer sends nothing";
    present("again");
    // Presenting and closing both raise the number by one, so a fade end can tell that the panel
    // was presented again since it began.
    EXPECT_EQ(hud->presentationToken(), token + 1);
    hud->closeHUD();
    EXPECT_EQ(hud->presentationToken(), token + 2);
    // Presented again while the close fade runs: the late fade end leaves the panel alone.
    present("again");
    ASSERT_TRUE(shown->pendingFade);
    // Still the callback of the first close, since presenting again starts no fade.
    shown->pendingFade();
    EXPECT_TRUE(shown->visible);
    hud->closeHUD();
    // The second close stored a callback of its own; nothing was presented after it, so this one
    // does take the panel away.
    shown->pendingFade();
    EXPECT_FALSE(shown->visible);
}

TEST_F(AIAnswerConversationTest, AnHttpErrorShowsItsCardAndASettingsChangeEndsTheRequest) {
    present("Q");
    started[0].error("HTTP 429 rate limit");
    settle();
    EXPECT_EQ(shown->dot, AIStatusDot::red);
    EXPECT_NE(shown->transcript.find(L10n::tr("ai.error.friendly.rate_limit.title")), std::string::npos);

    present("Q");
    started.back().token("half");
    settle();
    current.temperature = 1.5;
    center.post(std::string(ConfigManager::configChangedNotification));
    settle();
    EXPECT_FALSE(hud->isStreaming());
    // The change ends the request as a stop does: the "half" that had arrived is kept as an
    // answer.
    EXPECT_EQ(hud->conversation().back(), (AIChatMessage{AIChatMessage::Role::assistant, "half"}));
    EXPECT_EQ(hud->configurationNotice(), L10n::tr("ai.status.request_settings_changed"));
    EXPECT_EQ(shown->dot, AIStatusDot::orange);
    // Every request is refused with the notice until a new chat prepares the session again.
    shown->composer = "next";
    hud->sendFollowUp();
    EXPECT_EQ(started.size(), 2u);
    // A refused question stays in the composer, so the person does not lose what was typed.
    EXPECT_EQ(shown->composer, "next");
    hud->startNewChat();
    shown->composer = "next";
    hud->sendFollowUp();
    EXPECT_EQ(started.size(), 3u);
    // The new chat sends nothing by itself; its first question is the third request and carries
    // another system prompt than a presented question does.
    EXPECT_EQ(started.back().systemPrompt, AIAnswerConversation::newChatPrompt);
}

TEST_F(AIAnswerConversationTest, LinksToggleThoughtsAndAsk) {
    // The thought is folded at first, so "mull" can be found only once its link was followed.
    hud->presentExistingResponse({.title = "T", .text = "<think>mull</think>Answer", .systemPrompt = "s", .nearRect = {}, .config = current});
    EXPECT_NE(shown->transcript.find("Collapsed"), std::string::npos);
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://toggle-thought-0"));
    EXPECT_NE(shown->transcript.find("mull"), std::string::npos);
    // The prefix may stand there twice: the link is still read as thought 0 and folds it again.
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://toggle-thought-toggle-thought-0"));
    EXPECT_EQ(shown->transcript.find("mull"), std::string::npos);
    // -1 is a number, so the link counts as handled though no thought has it; an empty or
    // non-numeric ending is not handled at all.
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://toggle-thought--1"));
    EXPECT_FALSE(hud->handleTranscriptLink("morvane://toggle-thought-"));
    EXPECT_FALSE(hud->handleTranscriptLink("morvane://toggle-thought-x"));
    EXPECT_FALSE(hud->handleTranscriptLink("morvane://ask?x=1"));
    EXPECT_FALSE(hud->handleTranscriptLink("morvane://ask?q="));
    EXPECT_FALSE(hud->handleTranscriptLink("https://example.com"));
    // The question is percent-decoded before it is sent: %20 becomes a space and %3F a question
    // mark.
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://ask?q=How%20do%20I%3F"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].content, AIModelContent::text("How do I?"));
    // While streaming an ask only fills the composer.
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://ask?q=second"));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(shown->composer, "second");
}

TEST_F(AIAnswerConversationTest, CopyTakesTheAnswerPartAndReplaceNeedsATarget) {
    hud->presentExistingResponse({.title = "T", .text = "<think>x</think>Only this", .systemPrompt = "s", .nearRect = {}, .config = current});
    hud->copyResult();
    // The thought in front of the answer is left out of the copy.
    EXPECT_EQ(shown->copied, (std::vector<std::string>{"Only this"}));
    hud->replaceSelection();
    EXPECT_TRUE(shown->visible) << "without a target application nothing happens";
}

// The shortcut assistant opened while the gate lets nothing be sent answers why, and calls it a
// change of the settings only when the settings really moved, which alone sets the notice and
// turns the dot orange (an answer that stands is green); the badge says Selected Text, whatever
// selection the request carried, and nothing of the selection is kept.
TEST_F(AIAnswerConversationTest, TheShortcutAssistantRefusedByTheGateSaysWhy) {
    struct Case {
        const char* name;
        // Applied to `current` before the gate is made, so gate and conversation start out with
        // the same settings. It is called without a check, so every case must give one.
        std::function<void(AIConfig&)> settings;
        std::function<void(RuntimePrivacy&)> gateStep;
        // The settings the request read, changed after the gate took the current ones.
        std::function<void(AIConfig&)> staleRequest;
        std::string answer;
        // Set only by the last case; the others are refusals under settings that did not move, and
        // expect no notice.
        bool moved = false;
    };
    const auto none = [](auto&) {};
    // The first case lacks both consent and key, and the answer names the consent, which is
    // therefore looked at before the key.
    const std::vector<Case> cases = {
        {"on without consent or key", [](AIConfig& c) { c.hasAcknowledgedDataTransfer = false; c.apiKey.clear(); }, none, nullptr,
         description(AIServiceError::dataTransferConsentRequired)},
        {"AI off", [](AIConfig& c) { c.isEnabled = false; }, none, nullptr, L10n::tr("ai.status.request_feature_disabled")},
        {"assistants off", [](AIConfig& c) { c.enableAIAssistants = false; c.enableCircleSearch = false; }, none, nullptr,
         L10n::tr("ai.status.request_feature_disabled")},
        {"transfer switched off, not yet written", none, [](RuntimePrivacy& g) { g.begin(RuntimePrivacy::Field::transfer, false); }, nullptr,
         L10n::tr("ai.status.runtime_paused")},
        {"settings moved after the request read them", none, nullptr, [](AIConfig& c) { c.temperature = 1.5; },
         L10n::tr("ai.status.request_settings_changed"), true},
    };
    // Five cases with three selections make 15 runs, each with fresh settings, a new gate and a
    // new conversation.
    for (const auto& c : cases) {
        for (const std::optional<std::string>& selection : {std::optional<std::string>(), std::optional<std::string>(""),
                                                            std::optional<std::string>("picked")}) {
            const auto what = std::string(c.name) + ", selection " + (selection ? "\"" + *selection + "\"" : "none");
            current = ready();
            c.settings(current);
            auto& privacy = useGate();
            if (c.gateStep) c.gateStep(privacy);
            settle();
            // A copy, so a stale request differs from what gate and conversation hold: its
            // temperature is 1.5 while `current` keeps its own.
            auto requestConfig = current;
            if (c.staleRequest) c.staleRequest(requestConfig);
            hud->presentShortcutAssistant({.config = requestConfig, .profile = globalProfile(), .selectedText = selection, .nearRect = {}});
            // The list is not emptied between the runs, so this holds for all of them so far.
            EXPECT_TRUE(started.empty()) << what;
            ASSERT_EQ(hud->conversation().size(), 1u) << what;
            EXPECT_EQ(hud->conversation().front().role, AIChatMessage::Role::assistant) << what;
            EXPECT_EQ(hud->conversation().front().content, c.answer) << what;
            EXPECT_EQ(hud->configurationNotice(), c.moved ? std::optional<std::string>(c.answer) : std::nullopt) << what;
            EXPECT_NE(shown->transcript.find(c.answer), std::string::npos) << what << ": " << shown->transcript;
            EXPECT_EQ(shown->badge, badge(L10n::tr("ai.hud.badge.selected_text"))) << what;
            EXPECT_FALSE(hud->originalSelectedText()) << what;
            EXPECT_EQ(shown->dot, c.moved ? AIStatusDot::orange : AIStatusDot::green) << what;
            EXPECT_TRUE(shown->visible) << what;
        }
    }
}

// "Settings changed" is the word for settings that change while the assistant is open, and for
// nothing else: neither a notice of an earlier, closed answer nor the gate's refusal turn into it.
TEST_F(AIAnswerConversationTest, TheShortcutAssistantNoticesOnlyARealChangeWhileOpen) {
    // The key is missing in both rounds and the consent only in the second, which separates a
    // refusal from a mere lack of a key.
    for (const bool consented : {true, false}) {
        const auto what = consented ? "consented, no key" : "no consent, no key";
        current = ready();
        current.apiKey.clear();
        current.hasAcknowledgedDataTransfer = consented;
        useGate();
        // An answer that could not be sent, closed, then the assistant.
        present("Say hello");
        EXPECT_TRUE(started.empty()) << what;
        EXPECT_EQ(hud->configurationNotice(), description(consented ? AIServiceError::missingAPIKey
                                                                    : AIServiceError::dataTransferConsentRequired))
            << what;
        hud->closeHUD();
        settle();
        hud->presentShortcutAssistant({.config = current, .profile = globalProfile(), .nearRect = {}});
        settle();
        EXPECT_FALSE(hud->configurationNotice()) << what;
        // Without a key the assistant still opens and waits; without consent the refusal is its
        // first turn, under the Selected Text badge.
        if (consented) {
            EXPECT_TRUE(hud->conversation().empty()) << what << ": the assistant waits for a question";
            EXPECT_EQ(shown->badge, badge(globalProfile().displayName())) << what;
        } else {
            ASSERT_EQ(hud->conversation().size(), 1u) << what;
            EXPECT_EQ(hud->conversation().front().content, description(AIServiceError::dataTransferConsentRequired)) << what;
            EXPECT_EQ(shown->badge, badge(L10n::tr("ai.hud.badge.selected_text"))) << what;
        }
        EXPECT_EQ(shown->transcript.find(L10n::tr("ai.status.request_settings_changed")), std::string::npos) << what << ": " << shown->transcript;

        // Settings written again unchanged are no change.
        changeSettings([](AIConfig&) {});
        EXPECT_NE(hud->configurationNotice(), L10n::tr("ai.status.request_settings_changed")) << what;

        // Filling in the missing key is a real change too, so the notice appears even though the
        // new settings are the better ones.
        changeSettings([](AIConfig& c) { c.apiKey = "k"; });
        EXPECT_EQ(hud->configurationNotice(), L10n::tr("ai.status.request_settings_changed")) << what;
        EXPECT_EQ(shown->dot, AIStatusDot::orange) << what;
    }
}

// A new answer's badge tells a selection from a plain gesture; an answer shown as it was made
// elsewhere always says Selected Text.
TEST_F(AIAnswerConversationTest, ANewAnswersBadgeTellsASelectionAndAnExistingOneSaysSelectedText) {
    // For a new answer an empty selection counts as none: both give the gesture badge.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "ai.hud.badge.global_gesture"}, {std::string(""), "ai.hud.badge.global_gesture"},
        {std::string("picked"), "ai.hud.badge.selected_text"}};
    for (const auto& [selection, key] : cases) {
        const auto what = selection ? "\"" + *selection + "\"" : std::string("none");
        hud->present({.title = "T", .content = AIModelContent::text("Q"), .selectedText = selection, .nearRect = {}, .config = current});
        EXPECT_EQ(shown->badge, badge(L10n::tr(key))) << "a new answer, selection " << what;
        // Gets the same selection as the new answer above, so a different badge can come only from
        // the way the answer is shown.
        hud->presentExistingResponse({.title = "T", .text = "A", .selectedText = selection, .systemPrompt = "s", .nearRect = {}, .config = current});
        EXPECT_EQ(shown->badge, badge(L10n::tr("ai.hud.badge.selected_text"))) << "an existing answer, selection " << what;
    }
}

} // namespace
} // namespace morvane::app
