/*
 * Plays synthesised commands into capture, recognition and the voice manager in real time, then
 * checks which action reaches the dispatcher and how soon. Most tests go through play(), which
 * builds the services around one recording, turns voice control on, pumps the shared main loop
 * until it listens, releases the recording and pumps again until a dispatch or a time limit.
 * TimedInput stands between the recording and capture, so that playback can be held back and the
 * end of speech timed. The last test builds the same chain itself, with a model load that fails.
 * Main loop and language are shared by the process, so the fixture resets or restores them around
 * a test.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Voice/VoiceControlManager.hpp"
#include "Platform/Audio/AudioCaptureService.hpp"
#include "Platform/Audio/WaveFileAudioInput.hpp"
#include "Platform/Speech/MachineSpeechRecognizer.hpp"
#include "Platform/Speech/SpeechRecognitionService.hpp"
#include "Platform/Speech/WaveFileSource.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VoiceTestWorld.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

namespace morvane {
namespace {

using platform::AudioBuffer;
using platform::AudioInput;
using SteadyClock = std::chrono::steady_clock;
using W = WindowActionType;
using S = SystemActionType;

// Passes a recording on and notes when its last loud buffer went by: the end of speech. The
// recording begins once `speak` is called, as a person speaks once voice control listens.
class TimedInput final : public AudioInput {
public:
    // `lastLoudSecond` is compared with buffer times, so it counts in seconds from the start of
    // the recording.
    explicit TimedInput(std::unique_ptr<platform::WaveFileAudioInput> input, double lastLoudSecond)
        : input_(std::move(input)), lastLoudSecond_(lastLoudSecond) {}
    platform::AudioInputFormat inputFormat() override { return input_->inputFormat(); }
    void installTap(std::size_t frames, Tap tap) override {
        // The wrapping lambda holds `this`, so this object has to stay alive for as long as the
        // inner input may deliver buffers.
        input_->installTap(frames, [this, tap](const AudioBuffer& buffer) {
            // True for the one buffer whose span, start included and end excluded, holds the last
            // loud moment. With the moment at 1.23 s and buffers of 1600 samples, the buffer at
            // 1.2 s covers 1.2 to 1.3 s and matches, while the one at 1.3 s starts too late. The
            // divisor takes the samples as 16 kHz.
            if (buffer.time <= lastLoudSecond_ && buffer.time + static_cast<double>(buffer.samples.size()) / 16000 > lastLoudSecond_) {
                // The lock covers just the time stamp and is released before the tap runs, so a
                // tap that asks isRunning() does not wait on a mutex its own thread holds.
                std::lock_guard lock(mutex_);
                endOfSpeech_ = SteadyClock::now();
            }
            // Forwarded after the stamp is taken, so the work done on this last loud buffer counts
            // in the latency.
            if (tap) tap(buffer);
        });
    }
    void removeTap() override { input_->removeTap(); }
    // Before speak() this reports success without starting the recording, so capture believes it
    // runs while nothing plays yet. Whichever of start() and speak() comes second starts the inner
    // input. After a stop(), a new start() plays at once, because `spoken_` stays set.
    std::expected<void, platform::AudioInputError> start() override {
        std::lock_guard lock(mutex_);
        started_ = true;
        return spoken_ ? input_->start() : std::expected<void, platform::AudioInputError>{};
    }
    void stop() override {
        {
            // The inner block ends the lock before the inner input is stopped. The tap takes the
            // same mutex, so a stop that waited for a delivery in progress while holding it could
            // not finish.
            std::lock_guard lock(mutex_);
            started_ = false;
        }
        input_->stop();
    }
    // Answers whether capture has asked for a start, not whether the recording plays. play() polls
    // this to learn when speak() can succeed.
    bool isRunning() const override {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // The recording plays from now on; false when capture has not started it.
    bool speak() {
        // `spoken_` is set even when the answer is false, so a start() that comes later plays the
        // recording without a second call.
        std::lock_guard lock(mutex_);
        spoken_ = true;
        return started_ && input_->start().has_value();
    }
    // Empty until the buffer with the last loud sample has gone by.
    std::optional<SteadyClock::time_point> endOfSpeech() const {
        std::lock_guard lock(mutex_);
        return endOfSpeech_;
    }

private:
    std::unique_ptr<platform::WaveFileAudioInput> input_;
    double lastLoudSecond_;
    // Guards the two flags and the time stamp, which the tap and the test's own thread may touch
    // at the same time. It is mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    bool started_ = false;
    bool spoken_ = false;
    std::optional<SteadyClock::time_point> endOfSpeech_;
};

// Spoken commands played as if into the microphone, through capture, the recognition service
// with the machine's recogniser and the manager, in real time; only the dispatcher is replaced.
class LiveSpokenCommandTest : public ::testing::Test {
protected:
    // The loop is cleared first, so work left over from an earlier test cannot run in this one.
    // The language in force is kept for TearDown to restore.
    void SetUp() override {
        platform::MainLoop::shared().reset();
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        // Default settings are applied while the services still exist. The manager is then
        // released before capture and speech, because its environment was built from those two
        // objects. `manager_` is null if a test failed before making one.
        if (manager_) manager_->updateConfig(VoiceControlSettings{});
        manager_.reset();
        capture_.reset();
        speech_.reset();
        platform::MainLoop::shared().reset();
        LocalizationManager::shared().setLanguage(previous_);
    }

    // The words stand between single quotes in a shell command, so they must not contain an
    // apostrophe. The same file is overwritten by the next call, which is harmless to earlier
    // results because the samples are read into memory before returning.
    std::vector<std::int16_t> speak(const std::string& words) {
        const auto path = directory_.path() / "speech.wav";
        const std::string command = "espeak-ng -v en-us -s 140 -w '" + path.string() + "' '" + words + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "espeak-ng is needed (scripts/setup --tests)";
        // A file that cannot be read becomes an empty recording, so the test goes on and fails
        // later for want of a dispatch.
        return platform::WaveFileSource::read(path).value_or(std::vector<std::int16_t>{});
    }

    // Plays the recording once voice control listens with its model loaded, and waits for a
    // dispatch (or the recording and its silence to pass). Answers the seconds from the end of
    // speech to the dispatch, none without a dispatch. The model's load (a second or more on a
    // loaded machine) is what the first command after voice control is turned on waits for, not
    // what a command waits for once it listens. With `slowLoad`, the load takes that many seconds
    // more and the recording plays as soon as capture runs, the model still loading.
    std::optional<double> play(std::vector<std::int16_t> samples, VoiceTriggerMode mode = VoiceTriggerMode::alwaysListening,
                               std::optional<double> slowLoad = std::nullopt) {
        // Index of the last sample louder than 300 in either direction, which marks the end of
        // speech. It stays 0 for a silent recording, so the first buffer then counts as the end.
        std::size_t last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) > 300) last = i;
        }
        // Has to be worked out before the samples are moved into the input below. 40000 samples
        // give 2.5 s.
        const double seconds = static_cast<double>(samples.size()) / 16000;
        auto timed = std::make_unique<TimedInput>(std::make_unique<platform::WaveFileAudioInput>(std::move(samples),
                                                                                                 platform::WaveFileAudioInput::Options{}),
                                                  static_cast<double>(last) / 16000);
        // Ownership passes to the capture service, and this plain pointer is kept so that the test
        // can still call speak() and endOfSpeech().
        TimedInput* input = timed.get();
        // The shared box keeps the factory lambda copyable although the input inside can only be
        // moved. It can hand the input over once; a second call would return an empty pointer.
        auto handOver = std::make_shared<std::unique_ptr<AudioInput>>(std::move(timed));
        capture_ = std::make_unique<platform::AudioCaptureService>(
            platform::AudioCaptureService::Options{.makeInput = [handOver] { return std::move(*handOver); }});
        const auto vocabulary = VoiceControlEnvironment::recognizerVocabulary();
        // Lets the wait below look at the recogniser that the service owns. It is null until the
        // factory has run, and atomic so that the factory may run on another thread than the
        // polling one.
        auto recognizer = std::make_shared<std::atomic<const platform::MachineSpeechRecognizer*>>(nullptr);
        speech_ = std::make_unique<platform::SpeechRecognitionService>(platform::SpeechRecognitionService::Options{
            .makeRecognizer = [vocabulary, recognizer, slowLoad](const std::string& locale) -> std::unique_ptr<platform::SpeechRecognizer> {
                std::function<bool()> beforeLoad;
                // Runs ahead of the model load and holds it up; returning true lets the load go
                // on. Without `slowLoad` the function stays empty.
                if (slowLoad) beforeLoad = [seconds = *slowLoad] {
                    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                    return true;
                };
                auto made = platform::MachineSpeechRecognizer::make(
                    locale, {vocabulary.phrases, vocabulary.namePrefixes, [] { return std::string("Fenro"); }, beforeLoad});
                // The pointer is noted before ownership goes back to the service. If no recogniser
                // could be made it stays null, and the wait below runs into its limit.
                recognizer->store(made.get());
                return made;
            }});
        auto env = world_.environment();
        // The wake word is given here, to the recogniser and in the manager's settings. All three
        // have to agree, or one part would listen for a word another does not know.
        VoiceControlEnvironment::useServices(env, {*speech_, *capture_, [] {
                                                       VoiceControlEnvironment::VoiceServices::Settings settings;
                                                       settings.wakeWord = "Fenro";
                                                       return settings;
                                                   }});
        // Wrapped after useServices so that the service's own binding is the one being printed.
        // The capture copies the old `env.bind` before the assignment replaces it, so the wrapper
        // does not call itself.
        if (getenv("VOICE_DEBUG")) {
            env.bind = [inner = env.bind](auto t, auto e, auto a, bool reset) {
                inner([t](const std::string& text, bool isFinal) {
                    std::cout << (isFinal ? "final: " : "partial: ") << text << std::endl;
                    t(text, isFinal);
                }, e, [a](bool s) { std::cout << "speaking " << s << std::endl; a(s); }, reset);
            };
        }
        manager_ = VoiceControlManager::make(std::move(env));
        VoiceControlSettings settings;
        settings.isEnabled = true;
        settings.triggerMode = mode;
        settings.wakeWord = "Fenro";
        settings.language = "en-US";
        manager_->updateConfig(settings);
        // Allows up to 60 s, since this includes loading the model.
        const bool listening = platform::MainLoop::shared().runUntil(
            [&] {
                // With `slowLoad` a recogniser that exists is enough, whether its model is loaded
                // or not, so speech begins during the load. Otherwise the load must be over, which
                // keeps it out of the measured latency.
                const auto* made = recognizer->load();
                return made && (slowLoad || made->isModelLoaded()) && input->isRunning();
            },
            60);
        EXPECT_TRUE(listening) << "voice control listens";
        if (!listening || !input->speak()) return std::nullopt;
        // The world is shared by all play() calls of a test, so a new dispatch is found by
        // comparing counts rather than by looking for a non-empty list.
        const auto before = world_.dispatched.size();
        std::optional<SteadyClock::time_point> dispatchedAt;
        // The limit is the length of the recording plus 3 s, plus any extra load time: 5.5 s for
        // 2.5 s of silence. A recording that must produce nothing uses up all of it.
        platform::MainLoop::shared().runUntil(
            [&] {
                // The stamp is taken when the loop evaluates this condition, so the latency
                // includes whatever delay the loop itself adds.
                if (!dispatchedAt && world_.dispatched.size() > before) dispatchedAt = SteadyClock::now();
                return dispatchedAt.has_value();
            },
            seconds + 3 + slowLoad.value_or(0));
        const auto end = input->endOfSpeech();
        // A dispatch that came before the last loud buffer went by has no end of speech to measure
        // from and is answered as none.
        if (!dispatchedAt || !end) return std::nullopt;
        return std::chrono::duration<double>(*dispatchedAt - *end).count();
    }

    // Members are destroyed in reverse order, so the world outlives the services and the manager
    // built on its environment.
    testing::FakeVoiceWorld world_;
    std::unique_ptr<platform::AudioCaptureService> capture_;
    std::unique_ptr<platform::SpeechRecognitionService> speech_;
    std::shared_ptr<VoiceControlManager> manager_;
    morvane::testing::TemporaryDirectory directory_;
    AppLanguage previous_ = AppLanguage::en;
};

TEST_F(LiveSpokenCommandTest, SpokenCommandsRunTheirActionsSoonAfterSpeechEnds) {
    const std::vector<std::pair<const char*, ActionModel>> cases{
        {"minimize window", ActionModel::window(W::minimize)},
        {"close window", ActionModel::window(W::closeWindow)},
        {"volume up", ActionModel::system(S::volumeUp)},
        {"volume down", ActionModel::system(S::volumeDown)},
    };
    for (const auto& [words, action] : cases) {
        SCOPED_TRACE(words);
        const auto before = world_.dispatched.size();
        const auto latency = play(speak(words));
        ASSERT_TRUE(latency);
        // One more than before, so a command dispatched twice by the time play() returns fails as
        // well.
        ASSERT_EQ(world_.dispatched.size(), before + 1);
        EXPECT_EQ(world_.dispatched.back(), action);
        EXPECT_LT(*latency, 0.5) << "from the end of speech to the dispatch";
        std::cout << "[ latency ] " << words << ": " << *latency * 1000 << " ms from the end of speech to the dispatch\n";
    }
}

// An application asked for with a launch word is heard as asked, not as the nearest command or
// another application's name.
TEST_F(LiveSpokenCommandTest, AnApplicationAskedForWithALaunchWordIsTheOneLaunched) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"open finder", "com.apple.Finder"},
        {"switch to chrome", "com.google.Chrome"},
        {"open safari", "com.apple.Safari"},
        {"open mail", "com.apple.mail"},
    };
    for (const auto& [words, bundle] : cases) {
        SCOPED_TRACE(words);
        const auto before = world_.dispatched.size();
        // Tests whether a latency exists, not its value; a latency of exactly zero would pass.
        ASSERT_TRUE(play(speak(words)));
        ASSERT_EQ(world_.dispatched.size(), before + 1);
        // Tells a launch from any other kind of action. When it is something else, the pointer is
        // null and the message names the action that ran instead.
        const auto* launched = std::get_if<ActionModel::LaunchApp>(&world_.dispatched.back().value);
        ASSERT_NE(launched, nullptr) << world_.dispatched.back().displayName();
        EXPECT_EQ(launched->bundleIdentifier, bundle);
    }
}

// The first command after voice control is turned on is spoken while the model still loads (slow
// on a loaded machine): its words wait for decoding past the end of speech, and must still run.
TEST_F(LiveSpokenCommandTest, ACommandSpokenWhileTheModelLoadsStillRuns) {
    const std::vector<std::pair<VoiceTriggerMode, const char*>> cases{
        {VoiceTriggerMode::alwaysListening, "minimize window"},
        {VoiceTriggerMode::wakeWord, "fenro minimize window"},
    };
    for (const auto& [mode, words] : cases) {
        SCOPED_TRACE(words);
        const auto before = world_.dispatched.size();
        // The sleep of 3.5 s begins before the model loads, and play() lengthens its final wait by
        // the same amount, so the delay alone cannot use up the time allowed for the dispatch.
        ASSERT_TRUE(play(speak(words), mode, 3.5)) << "dispatched once the model caught up";
        ASSERT_EQ(world_.dispatched.size(), before + 1);
        EXPECT_EQ(world_.dispatched.back(), ActionModel::window(W::minimize));
    }
}

TEST_F(LiveSpokenCommandTest, TheWakeWordWithTheCommandInOneBreathOrAfterAPause) {
    ASSERT_TRUE(play(speak("fenro minimize window"), VoiceTriggerMode::wakeWord));
    EXPECT_EQ(world_.dispatched.back(), ActionModel::window(W::minimize));

    auto paused = speak("fenro");
    // One second of silence at 16 kHz. The pause has to be inside a single recording, because
    // play() makes a new manager on each call and an awake state would not carry over from one
    // call to the next.
    paused.insert(paused.end(), 16000, 0);
    const auto command = speak("volume down");
    paused.insert(paused.end(), command.begin(), command.end());
    ASSERT_TRUE(play(paused, VoiceTriggerMode::wakeWord));
    EXPECT_EQ(world_.dispatched.back(), ActionModel::system(S::volumeDown)) << world_.dispatched.back().displayName();

    // Without the wake word nothing may run, so this call waits out its whole limit. The count of
    // 2 below comes from the two commands before it.
    EXPECT_FALSE(play(speak("close window"), VoiceTriggerMode::wakeWord)) << "not addressed";
    EXPECT_EQ(world_.dispatched.size(), 2u);
}

TEST_F(LiveSpokenCommandTest, SilenceAndLowNoiseProduceNothing) {
    // A fixed seed keeps the noise the same from run to run. With a deviation of 60, the loudness
    // limit of 300 in play() lies five deviations out, so the hiss hardly ever counts as speech.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 60);
    std::vector<std::int16_t> hiss(40000);
    for (auto& s : hiss) s = static_cast<std::int16_t>(std::lround(noise(random)));
    // play() also answers none when voice control fails to listen, but it records a failure of its
    // own then, so silence cannot pass for that reason.
    EXPECT_FALSE(play(std::vector<std::int16_t>(40000, 0)));
    EXPECT_FALSE(play(hiss));
    EXPECT_TRUE(world_.dispatched.empty());
}

// A model that does not load (a damaged installation) stops voice control with the reason, once:
// before, each new task tried the load again every half second while voice looked ready.
TEST_F(LiveSpokenCommandTest, AModelThatDoesNotLoadStopsVoiceControlAndSaysWhy) {
    // Counts load attempts. It is atomic because the load may happen on another thread than the
    // one that reads the count.
    auto loads = std::make_shared<std::atomic<int>>(0);
    // Five seconds of silence, so that no speech plays a part in the outcome.
    auto input = std::make_unique<platform::WaveFileAudioInput>(std::vector<std::int16_t>(16000 * 5, 0), platform::WaveFileAudioInput::Options{});
    auto handOver = std::make_shared<std::unique_ptr<AudioInput>>(std::move(input));
    capture_ = std::make_unique<platform::AudioCaptureService>(
        platform::AudioCaptureService::Options{.makeInput = [handOver] { return std::move(*handOver); }});
    const auto vocabulary = VoiceControlEnvironment::recognizerVocabulary();
    speech_ = std::make_unique<platform::SpeechRecognitionService>(platform::SpeechRecognitionService::Options{
        .makeRecognizer = [vocabulary, loads](const std::string& locale) -> std::unique_ptr<platform::SpeechRecognizer> {
            return platform::MachineSpeechRecognizer::make(locale, {vocabulary.phrases, vocabulary.namePrefixes, [] { return std::string("Fenro"); },
                                                                    [loads] {
                                                                        loads->fetch_add(1);
                                                                        return false;
                                                                    }});
        }});
    auto env = world_.environment();
    VoiceControlEnvironment::useServices(env, {*speech_, *capture_, [] { return VoiceControlEnvironment::VoiceServices::Settings{}; }});
    manager_ = VoiceControlManager::make(std::move(env));
    VoiceControlSettings settings;
    settings.isEnabled = true;
    settings.triggerMode = VoiceTriggerMode::alwaysListening;
    settings.language = "en-US";
    manager_->updateConfig(settings);
    const auto stopped = [&] { return std::holds_alternative<VoiceControlState::Error>(manager_->state().value); };
    // Fatal on failure, because std::get below would throw if the state held no error.
    ASSERT_TRUE(platform::MainLoop::shared().runUntil(stopped, 20)) << "voice control still looks ready";
    EXPECT_EQ(std::get<VoiceControlState::Error>(manager_->state().value).message, LocalizationManager::shared().tr("voice.speech_missing_hint"));
    EXPECT_EQ(manager_->lastErrorKind(), VoiceControlErrorKind::engineFailure);
    // The condition is never met, so the loop runs for the full 2 s. A retry every half second
    // would have raised the count by about four in that time.
    platform::MainLoop::shared().runUntil([] { return false; }, 2);
    EXPECT_EQ(loads->load(), 1) << "the load was tried again";
    EXPECT_TRUE(stopped());
}

} // namespace
} // namespace morvane
