/*
 * Feeds synthesised recordings straight into the on-device recogniser and passes its transcripts
 * to a voice manager, with no audio capture between them. play() joins the two: each transcript
 * goes to the world's handler, and the loop runs until idle before the next one, so a dispatch
 * shows at once. The manager is made by the first play() of a test and kept, so its awake state
 * lasts from one recording to the next. The tests of the grammar and of file reading call the
 * recogniser or the reader directly.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Voice/VoiceControlManager.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"
#include "Platform/Speech/WaveFileSource.hpp"
#include "Support/SpokenRecording.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"
#include "VoiceTestWorld.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

namespace morvane {
namespace {

using platform::OnDeviceSpeechRecognizer;
using W = WindowActionType;
using S = SystemActionType;

// The words the recogniser listens for: the English phrases, the spoken application names and
// the wake word.
std::vector<std::string> recognitionHints() {
    // Holds the phrases and the alias keys. The wake word is not among them; the fixture hands it
    // to make() as an argument of its own.
    std::vector<std::string> hints;
    for (const auto& row : VoiceCommandParser::commandTable()) hints.insert(hints.end(), row.phrases.begin(), row.phrases.end());
    for (const auto& [key, target] : VoiceCommandParser::defaultAppAliases()) hints.push_back(key);
    return hints;
}

using testing::writeWave;

class SpokenCommandTests : public testing::VirtualTimeTest {
protected:
    // The base class is set up first and torn down last, so the loop it provides is there for as
    // long as the manager is.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        recognizer_ = OnDeviceSpeechRecognizer::make("en-US", recognitionHints(), "fenro");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // `recognizer_` without checking it.
        ASSERT_NE(recognizer_, nullptr);
    }
    void TearDown() override {
        manager_.reset();
        LocalizationManager::shared().setLanguage(previous_);
        VirtualTimeTest::TearDown();
    }

    // The words go between single quotes in a shell command, so they must not contain an
    // apostrophe. A failed synthesis or read is reported here and yields an empty recording.
    std::vector<std::int16_t> speak(const std::string& words) {
        const auto path = directory_.path() / "speech.wav";
        const std::string command = "espeak-ng -v en-us -s 140 -w '" + path.string() + "' '" + words + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "espeak-ng is needed (scripts/setup --tests)";
        auto samples = platform::WaveFileSource::read(path);
        EXPECT_TRUE(samples.has_value()) << (samples ? "" : samples.error());
        return samples.value_or(std::vector<std::int16_t>{});
    }

    // Feeds a recording the way capture would (100 ms buffers), then a second of silence, into the
    // recogniser and the manager's transcript handler. Answers the seconds from the end of the
    // recording to the dispatch: the silence heard until then plus the computing time (the
    // silence is fed at once, so the computing time counts in full).
    double play(std::vector<std::int16_t> samples, VoiceTriggerMode mode = VoiceTriggerMode::alwaysListening) {
        // `mode` takes effect on the first call of a test, when the manager is made. Later calls
        // keep that manager and its settings whatever mode they pass.
        if (!manager_) {
            manager_ = VoiceControlManager::make(world.environment());
            VoiceControlSettings settings;
            settings.isEnabled = true;
            settings.triggerMode = mode;
            settings.wakeWord = "Fenro";
            manager_->updateConfig(settings);
            // Lets the manager finish the work its new settings caused before the first transcript
            // reaches it.
            loop().runUntilIdle();
        }
        const std::size_t dispatchedBefore = world.dispatched.size();
        std::chrono::steady_clock::time_point endOfSpeech{};
        // The loop is run after each transcript, partial ones included, so a dispatch is counted
        // against the buffer that brought it about.
        const auto deliver = [&](const std::vector<OnDeviceSpeechRecognizer::Transcript>& transcripts) {
            for (const auto& t : transcripts) {
                if (getenv("VOICE_DEBUG")) std::cout << (t.isFinal ? "final: " : "partial: ") << t.text << "\n";
                world.transcript(t.text, t.isFinal);
                loop().runUntilIdle();
            }
        };
        constexpr std::size_t buffer = 1600;
        for (std::size_t at = 0; at < samples.size(); at += buffer) {
            // The last buffer may be shorter: 4000 samples are fed as 1600, 1600 and 800.
            const std::size_t n = std::min(buffer, samples.size() - at);
            deliver(recognizer_->feed(std::span(samples).subspan(at, n)));
        }
        // The clock starts once the whole recording has been fed, so computing done during speech
        // is left out of the latency.
        endOfSpeech = std::chrono::steady_clock::now();
        // Sixteen thousand samples divide into exactly ten buffers, so the loop below needs no
        // shorter last piece.
        const std::vector<std::int16_t> silence(16000, 0);
        // Stays -1 when no dispatch is seen during the silence, including one that comes as late
        // as finish().
        double latency = -1;
        for (std::size_t at = 0; at < silence.size(); at += buffer) {
            deliver(recognizer_->feed(std::span(silence).subspan(at, buffer)));
            // Taken at the first buffer that finds a new dispatch. If that is the third, `at` is
            // 3200 and 4800 samples have been heard, which is 0.3 s; with 20 ms of computing the
            // latency is 0.32 s. A dispatch made during the recording itself is counted at the
            // first silent buffer.
            if (latency < 0 && world.dispatched.size() > dispatchedBefore) {
                // The silence the recogniser needed to hear the end, plus the time it all took.
                latency = static_cast<double>(at + buffer) / 16000.0 +
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - endOfSpeech).count();
            }
        }
        // Draws out what the recogniser still holds, then gives the manager's timers three seconds
        // on the loop. The wake-word test depends on the manager still being awake after that.
        deliver(recognizer_->finish());
        loop().runFor(3);
        return latency;
    }

    testing::FakeVoiceWorld world;
    std::shared_ptr<VoiceControlManager> manager_;
    std::unique_ptr<OnDeviceSpeechRecognizer> recognizer_;
    morvane::testing::TemporaryDirectory directory_;

private:
    AppLanguage previous_ = AppLanguage::en;
};

TEST_F(SpokenCommandTests, SpokenCommandsRunTheirActions) {
    const std::vector<std::pair<const char*, ActionModel>> cases{
        {"minimize window", ActionModel::window(W::minimize)},
        {"close window", ActionModel::window(W::closeWindow)},
        {"volume up", ActionModel::system(S::volumeUp)},
    };
    for (const auto& [words, action] : cases) {
        SCOPED_TRACE(words);
        const auto before = world.dispatched.size();
        const double latency = play(speak(words));
        ASSERT_EQ(world.dispatched.size(), before + 1);
        EXPECT_EQ(world.dispatched.back(), action);
        // Refuses the -1 that play() answers when the command did not run within the second of
        // silence.
        EXPECT_GE(latency, 0);
        EXPECT_LT(latency, 0.5) << "from the end of the recording to the dispatch";
        std::cout << "[ latency ] " << words << ": " << latency * 1000 << " ms\n";
    }
}

TEST_F(SpokenCommandTests, TheWakeWordThenACommandRunsAndACommandWithoutItDoesNot) {
    // The three calls share the manager made here in wake-word mode, which is how the wake word of
    // the second call can serve the command of the third.
    play(speak("volume down"), VoiceTriggerMode::wakeWord);
    EXPECT_TRUE(world.dispatched.empty()) << "not addressed";
    // The wake word, a pause, the command (within the awake window).
    play(speak("fenro"), VoiceTriggerMode::wakeWord);
    // Checked after the second of silence and the three seconds on the loop that end play(), so
    // the awake state has to outlast both.
    EXPECT_TRUE(manager_->isAwake());
    play(speak("minimize window"), VoiceTriggerMode::wakeWord);
    ASSERT_EQ(world.dispatched.size(), 1u);
    EXPECT_EQ(world.dispatched.back(), ActionModel::window(W::minimize));
}

TEST_F(SpokenCommandTests, TheWakeWordAndTheCommandInOneBreathRunTheCommand) {
    play(speak("fenro minimize window"), VoiceTriggerMode::wakeWord);
    ASSERT_EQ(world.dispatched.size(), 1u);
    EXPECT_EQ(world.dispatched.back(), ActionModel::window(W::minimize));
}

TEST_F(SpokenCommandTests, SilenceAndLowNoiseProduceNothing) {
    // A fixed seed gives the same hiss on each run. Both recordings last 3 s and go through the
    // same recogniser, so the hiss is heard after the silence.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 60);
    std::vector<std::int16_t> hiss(48000);
    for (auto& s : hiss) s = static_cast<std::int16_t>(std::lround(noise(random)));
    play(std::vector<std::int16_t>(48000, 0));
    play(hiss);
    EXPECT_TRUE(world.dispatched.empty());
}

// A microphone left listening hears a quiet room for a while before anyone speaks.
TEST_F(SpokenCommandTests, ACommandAfterALongQuietWaitIsRecognised) {
    std::mt19937 random(5);
    // A deviation of 2 is close to silence without being all zeros, far below the 60 used for
    // audible hiss.
    std::normal_distribution<double> room(0, 2);
    for (const double wait : {1.0, 3.0}) {
        SCOPED_TRACE(wait);
        // The waits come to 16000 and 48000 samples.
        std::vector<std::int16_t> quiet(static_cast<std::size_t>(wait * 16000));
        for (auto& s : quiet) s = static_cast<std::int16_t>(std::lround(room(random)));
        // Counted before the quiet part, so a dispatch caused by the room noise would also break
        // the check for exactly one.
        const auto before = world.dispatched.size();
        play(quiet);
        play(speak("minimize window"));
        ASSERT_EQ(world.dispatched.size(), before + 1);
        EXPECT_EQ(world.dispatched.back(), ActionModel::window(W::minimize));
    }
}

TEST_F(SpokenCommandTests, ANewListOfPhrasesReplacesTheGrammar) {
    // Uses the recogniser without a manager and answers the last final transcript, or an empty
    // string when there was none. The added second of silence lets the end of the words be heard,
    // and what finish() returns is taken as final without looking at its flag.
    const auto heard = [&](const std::string& words) {
        std::vector<OnDeviceSpeechRecognizer::Transcript> finals;
        auto samples = speak(words);
        samples.insert(samples.end(), 16000, 0);
        for (auto& t : recognizer_->feed(samples)) {
            if (t.isFinal) finals.push_back(t);
        }
        for (auto& t : recognizer_->finish()) finals.push_back(t);
        return finals.empty() ? std::string() : finals.back().text;
    };
    EXPECT_EQ(heard("volume up"), "volume up");
    ASSERT_TRUE(recognizer_->setPhrases({"close window", "maximize window", "不是英语"}, "fenro"));
    // The phrase that is not English is left out and the rest are accepted, so the call succeeds
    // and phrases() shows what was kept.
    EXPECT_EQ(recognizer_->phrases(), (std::vector<std::string>{"close window", "maximize window"}));
    // The wake word is recognised although phrases() does not list it, because it came as the
    // second argument.
    EXPECT_EQ(heard("fenro close window"), "fenro close window");
    // The old phrase may still be heard as something in the new grammar, so the test asks just
    // that it no longer comes out as itself.
    EXPECT_NE(heard("volume up"), "volume up");
    // With no usable phrase left the list is refused as a whole.
    EXPECT_FALSE(recognizer_->setPhrases({"不是英语"}));
    EXPECT_EQ(heard("maximize window"), "maximize window") << "a refused list keeps the grammar";
}

TEST_F(SpokenCommandTests, RecordingsAreReadAsSixteenKilohertzMonoOrRefused) {
    const auto path = directory_.path() / "tone.wav";
    // A tenth of a second at 16 kHz. Reading it back has to give the same number of samples.
    writeWave(path, std::vector<std::int16_t>(1600, 1000));
    const auto read = platform::WaveFileSource::read(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 1600u);
    // Has the opening markers of a wave file but no proper content, so the markers alone must not
    // be enough. The temporary stream closes at the end of the statement, which puts the text on
    // disk before it is read.
    std::ofstream(directory_.path() / "bad.wav") << "RIFF....WAVEjunk";
    EXPECT_FALSE(platform::WaveFileSource::read(directory_.path() / "bad.wav"));
    EXPECT_FALSE(platform::WaveFileSource::read(directory_.path() / "missing.wav"));
    EXPECT_FALSE(OnDeviceSpeechRecognizer::hasModel("zh-CN"));
    // A language that cannot be served gives a null recogniser rather than an exception, which is
    // the case SetUp tests for.
    EXPECT_EQ(OnDeviceSpeechRecognizer::make("ja-JP", recognitionHints()), nullptr);
}

} // namespace
} // namespace morvane
