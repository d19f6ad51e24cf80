/*
 * Checks the static helpers of VoiceControlEnvironment (recognition hints, local command matching,
 * consent-checked delivery) and the functions that useServices wires to real capture and speech
 * services with scripted back ends. The main loop, the interface language and the flight recorder
 * are shared by the whole process, so the tests that touch them reset, restore or clear them.
 * Callbacks that must arrive on the main thread are posted to the loop; such a test therefore
 * asserts twice, once before runUntilIdle to show nothing has arrived yet and once after it.
 */
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "MorvaneCore/Voice/VoiceCommandText.hpp"
#include "MorvaneCore/Voice/VoiceControlEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Audio/AudioCaptureService.hpp"
#include "Platform/Speech/SpeechRecognitionService.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace morvane {
namespace {

// Names are compared by normal form but kept as first written. Of the four names below only "
// Quillnote " adds a hint: "FENRO" repeats the wake word, "quillnote" repeats the first name, and
// the last is blank.
TEST(VoiceControlEnvironmentTest, RecognitionHintsAreTheWakeWordThenTheNamesEachOnce) {
    const auto hints = VoiceControlEnvironment::recognitionHints("  Fenro \n", {{" Quillnote ", "org.example.Quillnote"},
                                                                                 {"FENRO", "x"},
                                                                                 {"quillnote", "y"},
                                                                                 {"  ", "z"}});
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[0], "Fenro");
    EXPECT_EQ(hints[1], "Quillnote") << "the first form of a name wins";
    std::set<std::string> forms;
    for (const auto& hint : hints) {
        EXPECT_FALSE(hint.empty());
        // insert().second is false when the form is already in the set, so this one step finds
        // duplicates and also gathers the forms that the alias check below looks up.
        EXPECT_TRUE(forms.insert(VoiceCommandText::normalForm(hint)).second) << hint << " twice";
    }
    // Aliases are looked up by normal form, so one that matches an earlier hint still counts as
    // present, though it is not listed a second time.
    for (const auto& [key, target] : VoiceCommandParser::defaultAppAliases()) {
        EXPECT_TRUE(forms.contains(VoiceCommandText::normalForm(UnicodeText::trimmed(key)))) << key;
    }
    const auto blank = VoiceControlEnvironment::recognitionHints(" \n", {});
    // The two missing hints are "Fenro" and "Quillnote". The count holds only while neither is a
    // default alias itself; such a name would stay in the blank list and the difference would be
    // one.
    EXPECT_EQ(blank.size(), hints.size() - 2) << "a blank wake word adds nothing";
}

// A command of the program's own is told without the AI, and the log says which one matched; a
// text only the AI can read is left to it and stays out of the log.
TEST(VoiceControlEnvironmentTest, ALocalCommandIsLoggedWithItsTextAndATextForTheAIIsNot) {
    struct Row {
        std::string text;
        // Drives all three expectations: whether a command comes back, whether the match is
        // logged, and whether the text shows up in the log.
        bool local;
    };
    const Row rows[] = {{"maximize window", true}, {"minimize window", true}, {"tell my sister I will be late tonight", false}};
    for (const Row& row : rows) {
        // The recorder outlives a row and a test, so without this, lines from earlier work would
        // be searched too.
        FenroLog::clearFlightRecorder();
        const auto command = VoiceControlEnvironment::localCommand(row.text, {});
        EXPECT_EQ(command.has_value(), row.local) << row.text;
        const auto lines = FenroLog::snapshotFlightRecorder(FenroLog::flightRecorderCapacity);
        const std::string line = "Local command matched directly (" + row.text + "); skipping remote AI intent call.";
        // Looks for a part of a line, so whatever a recorded line carries around the message does
        // not matter.
        const auto has = [&](const std::string& part) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& logged) { return logged.find(part) != std::string::npos; });
        };
        EXPECT_EQ(has(line), row.local) << row.text << "\n" << ::testing::PrintToString(lines);
        // Searching for the bare text as well catches a row meant for the AI whose words were
        // logged in some other sentence.
        EXPECT_EQ(has(row.text), row.local) << row.text << "\n" << ::testing::PrintToString(lines);
    }
}

// A transcript heard while voice AI is preferred carries the consent of its moment.
TEST(VoiceControlEnvironmentTest, TranscriptsHeardBeforeAConsentChangeAreDropped) {
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    AppConfig config;
    config.ai.isEnabled = true;
    config.ai.hasAcknowledgedDataTransfer = true;
    config.ai.endpoint = "https://ai.example.com/v1";
    config.ai.apiKey = "k";
    config.ai.modelName = "m";
    config.voice.preferLLMIntent = true;
    // The gate schedules its work through this function, which only posts to the loop; the test
    // thus decides when that work runs and can change settings before it does.
    auto gate = std::make_shared<RuntimePrivacy>(config, [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); });
    // prefer and heard are read through references by the settings callback below, so assigning to
    // them changes what the next transcript is heard under. heard is a copy, so changing it leaves
    // the gate's own settings alone.
    bool prefer = true;
    AIConfig heard = config.ai;
    std::vector<std::string> delivered;
    const auto deliver = VoiceControlEnvironment::privacyCheckedDelivery(
        gate, [&] { return std::pair{heard, prefer}; }, [&](const std::string& text, bool isFinal) {
            // The suffix puts the isFinal flag into the string, so one comparison checks both.
            delivered.push_back(text + (isFinal ? " (final)" : ""));
        });
    // Heard on the recognition queue, delivered on the main thread.
    std::thread([&] { deliver("minimize", false); }).join();
    // join has already returned, so an empty list means the delivery was queued and not run on the
    // calling thread.
    EXPECT_TRUE(delivered.empty());
    loop.runUntilIdle();
    EXPECT_EQ(delivered, std::vector<std::string>{"minimize"});

    std::thread([&] { deliver("close window", true); }).join();
    AppConfig off = config;
    off.voice.preferLLMIntent = false;
    // The update falls between hearing and delivery: "close window" is already queued under the
    // old consent when that consent changes, so the count stays at one.
    gate->update(off);
    loop.runUntilIdle();
    EXPECT_EQ(delivered.size(), 1u) << "voice AI consent changed in between";

    // Settings other than the gate's: no lease, nothing delivered; without voice AI no check.
    heard.modelName = "another";
    std::thread([&] { deliver("volume up", true); }).join();
    loop.runUntilIdle();
    EXPECT_EQ(delivered.size(), 1u);
    prefer = false;
    std::thread([&] { deliver("volume up", true); }).join();
    // Changes the gate while a transcript is queued, just as in the dropped case above; this one
    // still arrives, because it was heard with prefer false.
    gate->update(config);
    loop.runUntilIdle();
    EXPECT_EQ(delivered.back(), "volume up (final)");
    loop.reset();
}

// Capture that would not start names its reason in the user's language, and capture the sound
// server ended reaches voice control (on the main thread) with the text to show.
TEST(VoiceControlEnvironmentTest, CaptureFailuresNameTheirReasonAndALossIsReported) {
    using platform::AudioInputError;
    using platform::AudioInputFailure;
    // An input whose start fails as long as *failure holds an error, and which hands its
    // interruption handler out to the test so that a loss can be triggered by hand.
    struct ScriptedInput final : platform::AudioInput {
        std::optional<AudioInputError>* failure;
        InterruptionHandler* interrupted;
        platform::AudioInputFormat inputFormat() override { return {16000, 1}; }
        void installTap(std::size_t, Tap) override {}
        void removeTap() override {}
        std::expected<void, AudioInputError> start() override {
            if (*failure) return std::unexpected(**failure);
            return {};
        }
        void stop() override {}
        bool isRunning() const override { return true; }
        void setOnInterrupted(InterruptionHandler handler) override { *interrupted = std::move(handler); }
    };
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    // Both are declared before capture and so outlive it, since the inputs it is given keep
    // pointers to them.
    std::optional<AudioInputError> failure;
    platform::AudioInput::InterruptionHandler interrupted;
    platform::AudioCaptureService capture({.makeInput = [&] {
        auto input = std::make_unique<ScriptedInput>();
        input->failure = &failure;
        input->interrupted = &interrupted;
        return input;
    }});
    platform::SpeechRecognitionService speech({});
    VoiceControlEnvironment env;
    VoiceControlEnvironment::useServices(env, {speech, capture, [] { return VoiceControlEnvironment::VoiceServices::Settings{}; }});
    const std::pair<AudioInputFailure, const char*> reasons[] = {
        {AudioInputFailure::serverUnreachable, "voice.error.sound_server_unreachable"},
        {AudioInputFailure::recordingRefused, "voice.error.recording_refused"},
        {AudioInputFailure::sourceFailed, "voice.error.source_failed"},
        {AudioInputFailure::unavailable, "voice.error.microphone_unavailable"},
    };
    for (const auto& [reason, key] : reasons) {
        // The detail text differs from every translation, so the equality below also shows that
        // the server's words do not reach the user.
        failure = AudioInputError{reason, "the server's own words"};
        const auto started = env.startCapture();
        ASSERT_FALSE(started) << key;
        EXPECT_EQ(started.error().localizedDescription, LocalizationManager::shared().tr(key));
    }
    // A set merges equal strings, so a size of three proves that these English texts differ and
    // the user can tell the causes apart.
    EXPECT_EQ(std::set<std::string>({LocalizationManager::shared().tr("voice.error.sound_server_unreachable"),
                                     LocalizationManager::shared().tr("voice.error.recording_refused"),
                                     LocalizationManager::shared().tr("voice.error.source_failed")})
                  .size(),
              3u);

    failure.reset();
    std::vector<std::string> lost;
    env.watchCapture([&](const VoiceServiceError& error) { lost.push_back(error.localizedDescription); });
    ASSERT_TRUE(env.startCapture());
    // Calling an empty std::function throws, so the test stops here if capture never installed its
    // handler.
    ASSERT_TRUE(interrupted);
    interrupted(AudioInputError{AudioInputFailure::serverLost, "The recording stream ended"});
    EXPECT_TRUE(lost.empty()) << "delivered on the main thread";
    loop.runUntilIdle();
    EXPECT_EQ(lost, std::vector<std::string>{LocalizationManager::shared().tr("voice.error.audio_lost")});
    // The scripted input still answers true to isRunning, so this reflects what the capture
    // service itself recorded about the loss.
    EXPECT_FALSE(capture.isCapturing());
    LocalizationManager::shared().setLanguage(previous);
    loop.reset();
}

// A recognition language without a model is told in the interface's language, whether listening
// fails to begin or a renewed request finds the model gone; the service's own words go to the log.
TEST(VoiceControlEnvironmentTest, ARecognitionLanguageWithoutAModelIsToldInTheInterfaceLanguage) {
    // Always available, with tasks that never report a result or an error. An error seen in this
    // test therefore comes from having no recognizer, not from a task that failed.
    struct Listening final : platform::SpeechRecognizer {
        struct Quiet final : Task {
            void append(std::span<const float>) override {}
            void endAudio() override {}
            void cancel() override {}
        };
        bool isAvailable() const override { return true; }
        bool supportsOnDeviceRecognition() const override { return true; }
        std::shared_ptr<Task> recognitionTask(const std::vector<std::string>&, ResultHandler) override { return std::make_shared<Quiet>(); }
    };
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    const auto previous = LocalizationManager::shared().currentLanguage();
    bool modelInstalled = false;
    platform::AudioCaptureService capture({});
    platform::SpeechRecognitionService speech({.makeRecognizer = [&](const std::string&) -> std::unique_ptr<platform::SpeechRecognizer> {
        // The language asked for is ignored; the flag alone decides whether there is a recognizer,
        // and null stands for a missing model.
        if (!modelInstalled) return nullptr;
        return std::make_unique<Listening>();
    }});
    VoiceControlEnvironment env;
    VoiceControlEnvironment::useServices(env, {speech, capture, [] { return VoiceControlEnvironment::VoiceServices::Settings{}; }});
    for (const auto language : {AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::en, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        // Read again on each pass, after setLanguage, because tr answers in the current interface
        // language. The recognition language set below is independent of it.
        const std::string told = LocalizationManager::shared().tr("voice.speech_language_missing");
        modelInstalled = false;
        env.configure("zh-CN");
        const auto started = env.startRecognition();
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().localizedDescription, told);

        // Listening, then the model goes: the fresh request a re-binding asks for cannot begin.
        modelInstalled = true;
        env.configure("en-US");
        ASSERT_TRUE(env.startRecognition());
        modelInstalled = false;
        env.configure("zh-CN");
        std::vector<std::string> reported;
        // startRecognition has already succeeded, so this failure has no return value to travel in
        // and must come through the error callback; the other two callbacks are left empty.
        env.bind([](const std::string&, bool) {}, [&](const VoiceServiceError& error) { reported.push_back(error.localizedDescription); },
                 [](bool) {}, true);
        loop.runUntilIdle();
        EXPECT_EQ(reported, std::vector<std::string>{told});
        // The failed renewal must also end the session, so the next pass begins with nothing
        // listening when it expects its first start to fail.
        EXPECT_FALSE(speech.isSessionActive());
    }
    LocalizationManager::shared().setLanguage(previous);
    loop.reset();
}

} // namespace
} // namespace morvane
