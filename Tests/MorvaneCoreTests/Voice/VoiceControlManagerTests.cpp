#include "MorvaneCore/Voice/VoiceControlManager.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Support/TestSupport.hpp"
#include "VoiceTestWorld.hpp"

#include <gtest/gtest.h>

namespace morvane {

void PrintTo(const VoiceControlState& s, std::ostream* os) {
    std::visit(
        [os](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, VoiceControlState::Listening>) *os << "listening(" << c.partialText << ")";
            else if constexpr (std::is_same_v<C, VoiceControlState::Executing>) *os << "executing(" << c.description << ")";
            else if constexpr (std::is_same_v<C, VoiceControlState::Finished>) *os << "finished(" << c.description << "," << c.verified << ")";
            else if constexpr (std::is_same_v<C, VoiceControlState::Ignored>) *os << "ignored(" << c.message << ")";
            else if constexpr (std::is_same_v<C, VoiceControlState::Error>) *os << "error(" << c.message << ")";
            else *os << "idle";
        },
        s.value);
}

namespace {

using morvane::testing::FakeVoiceWorld;
using State = VoiceControlState;
using W = WindowActionType;

std::string tr(std::string_view key) { return LocalizationManager::shared().tr(key); }

class VoiceControlManagerTests : public testing::VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        manager_.reset();
        LocalizationManager::shared().setLanguage(previous_);
        VirtualTimeTest::TearDown();
    }

    VoiceControlManager& manager(VoiceTriggerMode mode = VoiceTriggerMode::alwaysListening, std::string wakeWord = "Fenro") {
        manager_ = VoiceControlManager::make(world.environment());
        manager_->onStateChanged = [this](const State& s) { states.push_back(s); };
        manager_->onCommandExecuted = [this](const ParsedVoiceCommand& c) { executed.push_back(c); };
        VoiceControlSettings settings;
        settings.isEnabled = true;
        settings.triggerMode = mode;
        settings.wakeWord = std::move(wakeWord);
        manager_->updateConfig(settings);
        loop().runUntilIdle();
        states.clear();
        return *manager_;
    }
    void hear(const std::string& text, bool isFinal = false) {
        world.transcript(text, isFinal);
        loop().runUntilIdle();
    }
    void wait(double seconds) { loop().runFor(seconds); }

    FakeVoiceWorld world;
    std::vector<State> states;
    std::vector<ParsedVoiceCommand> executed;
    std::shared_ptr<VoiceControlManager> manager_;

private:
    AppLanguage previous_ = AppLanguage::en;
};

const std::string minimizeText() { return ActionModel::window(W::minimize).displayName(); }

TEST_F(VoiceControlManagerTests, APartialTranscriptIsCommittedAfterAPauseAndItsActionRuns) {
    auto& m = manager();
    ASSERT_TRUE(m.isRunning());
    hear("minimize");
    EXPECT_EQ(states, (std::vector<State>{State::listening("minimize")}));
    wait(1.1);
    EXPECT_TRUE(world.dispatched.empty());
    wait(0.1);
    EXPECT_EQ(world.dispatched, (std::vector<ActionModel>{ActionModel::window(W::minimize)}));
    EXPECT_EQ(states, (std::vector<State>{State::listening("minimize"), State::executing(minimizeText()),
                                          State::finished(minimizeText(), true)}));
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0].cleanedText, "minimize");
    wait(1.4);
    EXPECT_EQ(states.size(), 3u);
    wait(0.1);
    EXPECT_EQ(states.back(), State::idle());
}

TEST_F(VoiceControlManagerTests, SpeechThatGoesOnPostponesTheCommitInStepsOfSixTenths) {
    manager();
    hear("volume up");
    world.speaking = true;
    wait(1.2);
    EXPECT_TRUE(world.dispatched.empty());
    wait(0.6);
    EXPECT_TRUE(world.dispatched.empty());
    world.speaking = false;
    wait(0.59);
    EXPECT_TRUE(world.dispatched.empty());
    wait(0.01);
    EXPECT_EQ(world.dispatched, (std::vector<ActionModel>{ActionModel::system(SystemActionType::volumeUp)}));
}

TEST_F(VoiceControlManagerTests, AFinalTranscriptCommitsAtOnceAndTheEndOfSpeechCommitsTooButOnlyOnce) {
    manager();
    hear("close window");
    hear("close window", true);
    EXPECT_EQ(world.dispatched.size(), 1u);
    wait(3);
    EXPECT_EQ(world.dispatched.size(), 1u);

    hear("minimize");
    world.activity(false);
    loop().runUntilIdle();
    EXPECT_EQ(world.dispatched.size(), 2u);
    wait(3);
    EXPECT_EQ(world.dispatched.size(), 2u);
}

TEST_F(VoiceControlManagerTests, SpeechEndingBeforeRecognitionCaughtUpWaitsForItsWords) {
    manager();
    const auto endSpeech = [&] {
        world.activity(false);
        loop().runUntilIdle();
    };
    // Caught up with nothing heard: recognition starts afresh at once, as always.
    auto resets = world.resets;
    endSpeech();
    EXPECT_EQ(world.resets, resets + 1);

    // Behind: nothing is reset until it caught up; then, with nothing heard, it is.
    world.recognitionBehind = true;
    resets = world.resets;
    states.clear();
    endSpeech();
    EXPECT_EQ(world.resets, resets) << "the words still to be decoded are kept";
    EXPECT_TRUE(states.empty());
    ASSERT_TRUE(world.caughtUp);
    std::exchange(world.caughtUp, {})();
    loop().runUntilIdle();
    EXPECT_EQ(world.resets, resets + 1);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), State::idle());

    // Behind, and speaking again before it caught up: the end of that speech decides.
    endSpeech();
    ASSERT_TRUE(world.caughtUp);
    world.activity(true);
    loop().runUntilIdle();
    resets = world.resets;
    std::exchange(world.caughtUp, {})();
    loop().runUntilIdle();
    EXPECT_EQ(world.resets, resets);

    // Behind, and its words come once it caught up: they are the command.
    endSpeech();
    ASSERT_TRUE(world.caughtUp);
    hear("minimize");
    std::exchange(world.caughtUp, {})();
    loop().runUntilIdle();
    ASSERT_EQ(world.dispatched.size(), 1u) << "committed when it caught up, not after the pause";
    EXPECT_EQ(world.dispatched.back(), ActionModel::window(W::minimize));
}

TEST_F(VoiceControlManagerTests, TheSameCommandWithinTheRepeatWindowEndsSilently) {
    manager();
    hear("minimize", true);
    wait(1.0);
    hear("minimize", true);
    EXPECT_EQ(world.dispatched.size(), 1u);
    const auto published = states.size();
    wait(1.0);
    EXPECT_EQ(states.size(), published + 1) << "only the idle feedback follows a silent ending";
    EXPECT_EQ(states.back(), State::idle());
    // 1.5 s after the first: it runs again.
    hear("minimize", true);
    EXPECT_EQ(world.dispatched.size(), 2u);
}

TEST_F(VoiceControlManagerTests, RefusedUtterancesShowWhyAndReturnToIdle) {
    manager();
    const std::vector<std::pair<const char*, std::string>> cases{
        {"don't minimize", tr("voice.ignored.negated")},
        {"minimize?", tr("voice.ignored.unclear")},
        {"safari or chrome", tr("voice.ignored.unclear")},
        {"close notes", tr("voice.ignored.specific_target")},
        {"blah blah", tr("voice.ignored.unclear")},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        states.clear();
        const int bindsBefore = world.binds;
        hear(text, true);
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), State::ignored(message));
        EXPECT_EQ(world.binds, bindsBefore + 1) << "the recognition restarts after the utterance";
        wait(2.4);
        EXPECT_EQ(states.back(), State::ignored(message));
        wait(0.1);
        EXPECT_EQ(states.back(), State::idle());
    }
    EXPECT_TRUE(world.dispatched.empty());
}

TEST_F(VoiceControlManagerTests, TheWakeWordOpensASixSecondWindowForTheCommand) {
    auto& m = manager(VoiceTriggerMode::wakeWord, "Fenro");
    // Not addressed: nothing shown, nothing run, idle a second later.
    hear("minimize");
    EXPECT_TRUE(states.empty());
    wait(1.2);
    EXPECT_TRUE(states.empty());
    wait(1.0);
    EXPECT_EQ(states, (std::vector<State>{State::idle()}));
    EXPECT_TRUE(world.dispatched.empty());

    states.clear();
    hear("fenro");
    EXPECT_TRUE(m.isAwake());
    EXPECT_EQ(states, (std::vector<State>{State::listening("Fenro")}));
    wait(1.2);
    EXPECT_EQ(states.back(), State::listening(""));
    const int bindsBefore = world.binds;
    wait(5.9);
    EXPECT_TRUE(m.isAwake());
    wait(0.1);
    EXPECT_FALSE(m.isAwake());
    EXPECT_EQ(states.back(), State::idle());
    EXPECT_EQ(world.binds, bindsBefore + 1);

    // Awake, the next utterance needs no wake word.
    hear("fenro", true);
    hear("close window", true);
    EXPECT_EQ(world.dispatched, (std::vector<ActionModel>{ActionModel::window(W::closeWindow)}));

    states.clear();
    hear("hey fenro fenro minimize");
    EXPECT_EQ(states.front(), State::listening("Fenro minimize"));
    wait(1.2);
    EXPECT_EQ(world.dispatched.back(), ActionModel::window(W::minimize));
}

TEST_F(VoiceControlManagerTests, TargetChecksRefuseAChangedOrUnreadableTarget) {
    manager();
    world.front = std::nullopt;
    hear("minimize", true);
    EXPECT_EQ(states.back(), State::error(tr("voice.error.target_changed")));
    EXPECT_EQ(manager_->lastErrorKind(), VoiceControlErrorKind::engineFailure);
    EXPECT_TRUE(world.dispatched.empty());

    world.front = 42;
    world.withTarget = true;
    world.targetReadable = false;
    manager();
    hear("minimize", true);
    EXPECT_EQ(states.back(), State::error(tr("voice.error.context_unavailable")));
    EXPECT_TRUE(world.dispatched.empty());
}

TEST_F(VoiceControlManagerTests, DispatchResultsBecomeTheirFeedback) {
    manager();
    world.autoResult = std::nullopt;
    hear("minimize", true);
    ASSERT_EQ(world.results.size(), 1u);
    world.results[0](ActionExecutionResult::failed("It broke"));
    EXPECT_EQ(states.back(), State::error("It broke"));
    // Nothing was recorded: the same words run again at once.
    hear("minimize", true);
    ASSERT_EQ(world.results.size(), 2u);
    world.results[1](ActionExecutionResult::submitted());
    EXPECT_EQ(states.back(), State::finished(minimizeText(), false));
    wait(2);
    hear("maximize", true);
    world.results[2](ActionExecutionResult::cancelled());
    EXPECT_EQ(states.back(), State::idle());
    // A result after stop publishes nothing.
    hear("center", true);
    manager_->stop();
    states.clear();
    world.results[3](ActionExecutionResult::completed());
    EXPECT_TRUE(states.empty());
}

// "Don't do it" or "cancel" after a command was handed on: a request still waiting is withdrawn and nothing runs;
// one that has begun cannot be taken back, and its result is still shown.
TEST_F(VoiceControlManagerTests, ASpokenNegationCancelsAQueuedCommandButNotOneThatHasBegun) {
    manager();
    world.autoResult = std::nullopt;
    hear("minimize", true);
    ASSERT_EQ(world.requests.size(), 1u);
    ASSERT_TRUE(world.requests[0]);
    hear("don't do it", true);
    EXPECT_TRUE(world.requests[0]->isCancelled());
    EXPECT_EQ(states.back(), State::ignored(tr("voice.cancel.queued")));
    wait(2.6);
    EXPECT_EQ(states.back(), State::idle());

    hear("maximize", true);
    ASSERT_EQ(world.requests.size(), 2u);
    (void)world.requests[1]->bind(); // as the dispatcher queues it
    const auto permit = world.requests[1]->claim();
    ASSERT_TRUE(permit && permit->begin()) << "the action starts";
    hear("cancel", true);
    EXPECT_FALSE(world.requests[1]->isCancelled());
    EXPECT_EQ(states.back(), State::ignored(tr("voice.cancel.submitted")));
    ASSERT_EQ(world.results.size(), 2u);
    world.results[1](ActionExecutionResult::completed());
    const auto maximize = ActionModel::window(W::maximize).displayName();
    EXPECT_EQ(states.back(), State::finished(maximize, true)) << "the begun command's result is still shown";
    EXPECT_EQ(world.dispatched.size(), 2u) << "the negation itself runs nothing";
}

// With Voice AI on, every committed utterance is also sent to the intent resolver; these rows
// keep its answers in hand to answer when the test says.
class VoiceAIPipelineTests : public VoiceControlManagerTests {
protected:
    void SetUp() override {
        VoiceControlManagerTests::SetUp();
        world.ai.isEnabled = true;
        world.ai.endpoint = "http://127.0.0.1:9/v1/";
        world.ai.modelName = "local-model";
        world.ai.apiKey = "sk-local";
        world.ai.hasAcknowledgedDataTransfer = true;
    }
    VoiceControlManager& aiManager(bool voiceAI = true) {
        auto env = world.environment();
        env.resolve = [this](const std::string& text, const AIConfig&, const auto&, std::function<void(std::optional<ParsedVoiceCommand>)> done) {
            asked.push_back(text);
            answers.push_back(std::move(done));
        };
        manager_ = VoiceControlManager::make(std::move(env));
        manager_->onStateChanged = [this](const State& s) { states.push_back(s); };
        VoiceControlSettings settings;
        settings.isEnabled = true;
        settings.triggerMode = VoiceTriggerMode::alwaysListening;
        settings.preferLLMIntent = voiceAI;
        manager_->updateConfig(settings);
        loop().runUntilIdle();
        states.clear();
        return *manager_;
    }
    static ParsedVoiceCommand maximize(const std::string& heard) {
        const auto action = ActionModel::window(W::maximize);
        return {heard, heard, action, action.displayName()};
    }
    void answer(std::size_t i, std::optional<ParsedVoiceCommand> command) {
        answers.at(i)(std::move(command));
        loop().runUntilIdle();
    }
    std::vector<std::string> asked;
    std::vector<std::function<void(std::optional<ParsedVoiceCommand>)>> answers;
};

// "No, don't" while the AI is still working out what was meant: the negation is shown, the
// pending intent is dropped, and its late answer runs nothing.
TEST_F(VoiceAIPipelineTests, ANegationWhileTheIntentIsPendingCancelsItAndNothingRuns) {
    aiManager();
    hear("make the window a lot bigger", true);
    ASSERT_EQ(asked, std::vector<std::string>{"make the window a lot bigger"});
    EXPECT_TRUE(world.dispatched.empty()) << "waiting for the AI";
    hear("don't do it"); // a partial transcript is enough
    EXPECT_EQ(states.back(), State::ignored(tr("voice.ignored.negated")));
    answer(0, maximize("make the window a lot bigger"));
    EXPECT_TRUE(world.dispatched.empty()) << "the cancelled intent's answer is dropped";
    EXPECT_EQ(states.back(), State::ignored(tr("voice.ignored.negated")));
    wait(3);
    EXPECT_TRUE(world.dispatched.empty());
}

// The recogniser repeats the text already being resolved as a partial (trailing blanks and all):
// that is the same utterance and changes nothing. Anything else heard meanwhile starts over.
TEST_F(VoiceAIPipelineTests, WhileResolvingTheSamePartialIsIgnoredAndAnotherStartsOver) {
    aiManager();
    hear("make the window a lot bigger", true);
    hear("  make the window a lot bigger ");
    ASSERT_EQ(answers.size(), 1u);
    answer(0, maximize("make the window a lot bigger"));
    EXPECT_EQ(world.dispatched, (std::vector<ActionModel>{ActionModel::window(W::maximize)})) << "the repeat did not cancel it";

    wait(3);
    hear("please enlarge this window", true);
    ASSERT_EQ(answers.size(), 2u);
    hear("please enlarge this window now");
    answer(1, maximize("please enlarge this window"));
    EXPECT_EQ(world.dispatched.size(), 1u) << "a different partial cancelled the first resolution";
    EXPECT_EQ(states.back(), State::listening("please enlarge this window now"));
}

// With Voice AI on, a command the local parser knows is carried out as the parser read it, even
// when the resolver answers something else; with Voice AI off an unknown one is unclear.
TEST_F(VoiceAIPipelineTests, ALocalMatchWinsOverTheResolverAndWithoutVoiceAIAnUnknownOneIsUnclear) {
    aiManager();
    hear("minimize", true);
    ASSERT_EQ(asked, std::vector<std::string>{"minimize"}) << "the resolver is still asked";
    answer(0, maximize("minimize"));
    EXPECT_EQ(world.dispatched, (std::vector<ActionModel>{ActionModel::window(W::minimize)}));

    aiManager(false);
    hear("make the window a lot bigger", true);
    EXPECT_EQ(asked.size(), 1u) << "Voice AI off: nothing is sent";
    EXPECT_EQ(states.back(), State::ignored(tr("voice.ignored.unclear")));
    EXPECT_EQ(world.dispatched.size(), 1u);
}

TEST_F(VoiceControlManagerTests, SessionsFollowSettingsPermissionsAndEngineFailures) {
    world.microphone = false;
    auto& m = manager();
    ASSERT_EQ(world.microphoneRequests.size(), 1u);
    m.start();
    EXPECT_EQ(world.microphoneRequests.size(), 1u) << "one session while a request is open";
    m.stop();
    world.microphoneRequests[0](true);
    EXPECT_FALSE(m.isRunning()) << "a late answer after stop does nothing";

    states.clear();
    m.refreshPermissions();
    EXPECT_EQ(states, (std::vector<State>{State::idle(), State::error(tr("voice.error.mic_guidance"))}));
    EXPECT_EQ(m.lastErrorKind(), VoiceControlErrorKind::microphonePermissionDenied);

    world.microphone = true;
    world.recognitionFailure = VoiceServiceError{"Speech recognizer is not available for xx-XX."};
    states.clear();
    VoiceControlSettings settings = m.config();
    m.updateConfig(settings);
    EXPECT_EQ(states.back(), State::error("Speech recognizer is not available for xx-XX."));
    EXPECT_EQ(m.lastErrorKind(), VoiceControlErrorKind::engineFailure);
    EXPECT_EQ(world.startCaptureCalls, 0) << "capture starts only after recognition";

    world.recognitionFailure.reset();
    settings.triggerMode = VoiceTriggerMode::pushToTalk;
    settings.wakeWord = "   ";
    m.updateConfig(settings);
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(m.config().triggerMode, VoiceTriggerMode::wakeWord);
    EXPECT_EQ(m.config().wakeWord, "Fenro");

    // Only the AI settings change: the session stays, the recognition is bound anew.
    states.clear();
    const int binds = world.binds;
    world.ai.modelName = "another";
    m.updateConfig(settings);
    EXPECT_EQ(states, (std::vector<State>{State::idle()}));
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(world.binds, binds + 1);

    m.setListeningSuspended(true);
    EXPECT_FALSE(m.hasSession());
    m.setListeningSuspended(true);
    m.setListeningSuspended(false);
    EXPECT_TRUE(m.isRunning());

    // A recognition error stops the session.
    states.clear();
    world.error(VoiceServiceError{"Recognition failed"});
    EXPECT_EQ(states, (std::vector<State>{State::idle(), State::error("Recognition failed")}));
    EXPECT_FALSE(m.hasSession());
}

// The sound server goes away under a running session (a restart, a headset switch): the user is
// told, and listening starts again by itself once the server is back, retried at 1, 2, 4 … s.
TEST_F(VoiceControlManagerTests, CaptureLostToTheSoundServerIsShownAndListeningResumesWhenItReturns) {
    auto& m = manager();
    ASSERT_TRUE(m.isRunning());
    ASSERT_TRUE(world.captureLost);
    hear("minimize");
    const int starts = world.startCaptureCalls;
    const VoiceServiceError lost{tr("voice.error.audio_lost")};
    world.captureFailure = VoiceServiceError{tr("voice.error.sound_server_unreachable")};
    states.clear();
    world.captureLost(lost);
    loop().runUntilIdle();
    EXPECT_EQ(states, (std::vector<State>{State::error(lost.localizedDescription)}));
    EXPECT_EQ(m.lastErrorKind(), VoiceControlErrorKind::engineFailure);
    EXPECT_FALSE(m.isRunning());
    EXPECT_TRUE(m.hasSession()) << "the session waits for the server";
    wait(2.0);
    EXPECT_TRUE(world.dispatched.empty()) << "the utterance heard before the loss is dropped";

    // Tries at 1, 3 and 7 s after the loss fail (the server is still away), quietly.
    EXPECT_EQ(world.startCaptureCalls, starts + 1);
    wait(1.1);
    EXPECT_EQ(world.startCaptureCalls, starts + 2);
    wait(3.8);
    EXPECT_EQ(world.startCaptureCalls, starts + 2);
    wait(0.2);
    EXPECT_EQ(world.startCaptureCalls, starts + 3);
    EXPECT_EQ(states.size(), 1u);

    // The server is back: the next try listens again, and commands are heard.
    world.captureFailure.reset();
    wait(8.0);
    EXPECT_EQ(world.startCaptureCalls, starts + 4);
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(states.back(), State::idle());
    hear("minimize", true);
    loop().runUntilIdle();
    EXPECT_EQ(world.dispatched.size(), 1u);

    // Lost again, then stopped: no more tries, and a late report changes nothing.
    world.captureLost(lost);
    loop().runUntilIdle();
    EXPECT_FALSE(m.isRunning());
    m.stop();
    const int afterStop = world.startCaptureCalls;
    wait(60);
    EXPECT_EQ(world.startCaptureCalls, afterStop);
    world.captureLost(lost);
    loop().runUntilIdle();
    EXPECT_FALSE(m.hasSession());
    EXPECT_EQ(states.back(), State::idle());
}

// No microphone or no answer from the sound server when listening begins (a headset plugged in
// later, a server still starting, one too slow to answer the first look): the user is told, and
// the session listens as soon as capture starts, tried at 1, 2, 4 … s. A recognition that cannot
// start still ends the session.
TEST_F(VoiceControlManagerTests, ACaptureThatCannotStartAtTheBeginningIsShownAndListensOnceTheMicrophoneIsThere) {
    const VoiceServiceError none{tr("voice.error.no_audio_input")};
    world.captureFailure = none;
    auto& m = manager();
    EXPECT_EQ(m.state(), State::error(none.localizedDescription));
    EXPECT_EQ(m.lastErrorKind(), VoiceControlErrorKind::engineFailure);
    EXPECT_FALSE(m.isRunning());
    ASSERT_TRUE(m.hasSession()) << "the session waits for the microphone";
    EXPECT_EQ(world.startCaptureCalls, 1);
    wait(1.1);
    EXPECT_EQ(world.startCaptureCalls, 2);
    EXPECT_TRUE(states.empty()) << "a try that fails again changes nothing the user sees";

    world.captureFailure.reset();
    wait(2.0);
    EXPECT_EQ(world.startCaptureCalls, 3);
    ASSERT_TRUE(m.isRunning());
    EXPECT_EQ(states, (std::vector<State>{State::idle()}));
    hear("minimize", true);
    loop().runUntilIdle();
    EXPECT_EQ(world.dispatched.size(), 1u);

    m.stop();
    world.recognitionFailure = VoiceServiceError{"Speech recognizer is not available for xx-XX."};
    world.captureFailure = none;
    m.start();
    EXPECT_FALSE(m.hasSession()) << "a recognizer that is not there is no reason to wait";
    const int recognitionStarts = world.startRecognitionCalls;
    wait(60);
    EXPECT_EQ(world.startRecognitionCalls, recognitionStarts);
}

} // namespace
} // namespace morvane
