#include "Platform/Audio/AudioCaptureService.hpp"
#include "Platform/Audio/WaveFileAudioInput.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Pulse/PulseAudioInput.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"
#include "Support/PulseTestServer.hpp"
#include "Support/SpokenRecording.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace morvane::platform {
namespace {

// An input the test drives: it keeps the tap and delivers what the test hands it.
class FakeInput final : public AudioInput {
public:
    AudioInputFormat format{16000, 1};
    std::optional<std::string> startFailure;
    std::vector<std::string> calls;
    Tap tap;

    AudioInputFormat inputFormat() override { return format; }
    void installTap(std::size_t frames, Tap t) override {
        calls.push_back("install " + std::to_string(frames));
        tap = std::move(t);
    }
    void removeTap() override { calls.push_back("remove"); }
    std::expected<void, AudioInputError> start() override {
        calls.push_back("start");
        if (startFailure) return std::unexpected(*startFailure);
        running = true;
        return {};
    }
    void stop() override {
        calls.push_back("stop");
        running = false;
    }
    bool isRunning() const override { return running; }
    bool running = false;
};

class AudioCaptureServiceTest : public ::testing::Test {
protected:
    void SetUp() override { installClock(clock_); }
    void TearDown() override { installClock(nullptr); }

    std::unique_ptr<AudioCaptureService> make(bool testHost = false) {
        auto service = std::make_unique<AudioCaptureService>(AudioCaptureService::Options{
            .makeInput =
                [this] {
                    ++inputsMade_;
                    auto input = std::make_unique<FakeInput>();
                    input_ = input.get();
                    return input;
                },
            .isTestHost = testHost,
            .noInputDescription = "no input"});
        service->setOnEnergyLevelChanged([this](float e) { energies_.push_back(e); });
        service->setOnVoiceActivityChanged([this](bool a) { activity_.push_back(a); });
        return service;
    }
    // A buffer whose level (root mean square) is `level`.
    void deliver(float level, double after = 0.1, std::size_t frames = 1024) {
        clock_->advance(after);
        const std::vector<float> samples(frames, level);
        input_->tap(AudioBuffer{samples, 0});
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    FakeInput* input_ = nullptr;
    int inputsMade_ = 0;
    std::vector<float> energies_;
    std::vector<bool> activity_;
};

TEST_F(AudioCaptureServiceTest, TestHostsAndMissingInputsAreRefusedBeforeAnyTap) {
    auto host = make(true);
    EXPECT_EQ(host->start().error(), (AudioCaptureService::Error{1, "Test hosts cannot record audio"}));
    EXPECT_EQ(inputsMade_, 0);

    auto service = make();
    service->stop();
    EXPECT_EQ(inputsMade_, 0) << "a stop before any start reaches no sound server";
    ASSERT_TRUE(service->start());
    service->stop();
    for (const AudioInputFormat format : {AudioInputFormat{0, 1}, AudioInputFormat{16000, 0}}) {
        input_->format = format;
        input_->calls.clear();
        EXPECT_EQ(service->start().error(), (AudioCaptureService::Error{2, "no input"}));
        EXPECT_TRUE(input_->calls.empty());
        EXPECT_FALSE(service->isCapturing());
        input_->format = {16000, 1};
    }
    input_->startFailure = "busy";
    EXPECT_EQ(service->start().error(), (AudioCaptureService::Error{3, "busy"}));
    EXPECT_EQ(input_->calls, (std::vector<std::string>{"remove", "install 1024", "start", "remove", "stop"}));
    EXPECT_FALSE(service->isCapturing());
    input_->startFailure.reset();
    EXPECT_TRUE(service->start());
    EXPECT_TRUE(service->isCapturing());
    EXPECT_EQ(inputsMade_, 1) << "the input is made once";
}

TEST_F(AudioCaptureServiceTest, LevelsAndVoiceActivityWithTheSilenceHangOver) {
    auto service = make();
    std::vector<std::size_t> buffers;
    service->setOnAudioBuffer([&](const AudioBuffer& b) { buffers.push_back(b.samples.size()); });
    ASSERT_TRUE(service->start());
    deliver(0.004f);
    EXPECT_FALSE(service->isSpeaking());
    deliver(0.005f);  // exactly the threshold counts as voice
    EXPECT_TRUE(service->isSpeaking());
    deliver(0.001f, 1.15);  // within the hang-over: still speaking
    EXPECT_TRUE(service->isSpeaking());
    deliver(0.001f, 0.1);
    EXPECT_FALSE(service->isSpeaking());
    deliver(0.5f);
    deliver(0.02f);
    deliver(0, 0.1, 0);  // no samples: level 0
    EXPECT_EQ(activity_, (std::vector<bool>{true, false, true}));
    ASSERT_EQ(energies_.size(), 7u);
    EXPECT_NEAR(energies_[0], 0.04f, 1e-5);
    EXPECT_FLOAT_EQ(energies_[4], 1.0f) << "capped";
    EXPECT_NEAR(energies_[5], 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(energies_[6], 0.0f);
    EXPECT_EQ(buffers.size(), 7u);
    EXPECT_EQ(buffers.front(), 1024u);

    // Without a buffer consumer, levels and activity go on.
    service->setOnAudioBuffer(nullptr);
    deliver(0.001f, 2);
    EXPECT_EQ(activity_.back(), false);
    EXPECT_EQ(energies_.size(), 8u);
}

TEST_F(AudioCaptureServiceTest, StopsReportSilenceOnceAndALateTapOfAnEarlierStartIsDropped) {
    auto service = make();
    ASSERT_TRUE(service->start());
    const auto firstTap = input_->tap;
    deliver(0.3f);
    input_->calls.clear();
    EXPECT_TRUE(service->start()) << "already running";
    EXPECT_TRUE(input_->calls.empty());
    EXPECT_TRUE(service->isSpeaking()) << "a second start keeps the voice state";
    service->stop();
    service->stop();
    EXPECT_EQ(activity_, (std::vector<bool>{true, false}));
    ASSERT_TRUE(service->start());
    service->stop();
    EXPECT_EQ(activity_, (std::vector<bool>{true, false, false})) << "every stop of a running capture reports it";
    ASSERT_TRUE(service->start());
    const auto energies = energies_.size();
    const std::vector<float> loud(1024, 0.5f);
    firstTap(AudioBuffer{loud, 0});
    EXPECT_EQ(energies_.size(), energies);
    EXPECT_FALSE(service->isSpeaking());
}

// ---- Real capture ---------------------------------------------------------------------------

TEST(PulseAudioCaptureTest, SpeechPlayedIntoTheServerIsCapturedAsVoice) {
    if (!testing::PulseTestServer::binary()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it unless PipeWire serves the sound)";
    testing::PulseTestServer server;
    ASSERT_TRUE(server.start());
    testing::TemporaryDirectory folder;
    AudioCaptureService service({.makeInput = [&] { return std::make_unique<PulseAudioInput>(PulseAudioInput::Options{
                                                        .server = server.address(), .timeoutSeconds = 2}); }});
    std::mutex mutex;
    std::vector<bool> activity;
    std::size_t frames = 0, buffers = 0, oddBuffers = 0;
    float loudest = 0;
    std::vector<std::int16_t> recorded;
    service.setOnAudioBuffer([&](const AudioBuffer& buffer) {
        std::lock_guard lock(mutex);
        for (const float s : buffer.samples) recorded.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)));
        ++buffers;
        frames += buffer.samples.size();
        oddBuffers += buffer.samples.size() != 1024 ? 1 : 0;
        loudest = std::max(loudest, AudioCaptureService::level(buffer.samples));
    });
    service.setOnVoiceActivityChanged([&](bool a) {
        std::lock_guard lock(mutex);
        activity.push_back(a);
    });
    ASSERT_TRUE(service.start());
    EXPECT_TRUE(service.isCapturing());
    // Played with the silence around it a microphone would hear: a sound server joining a new
    // stream into a running sink may skip its first few milliseconds.
    const auto speech = folder.path() / "speech.wav";
    ASSERT_TRUE(testing::speakInto(speech, "minimize window")) << "espeak-ng is needed (scripts/setup --tests)";
    ASSERT_TRUE(server.play(speech));
    service.stop();
    std::lock_guard lock(mutex);
    EXPECT_GT(loudest, 0.05f);
    EXPECT_EQ(oddBuffers, 0u);
    EXPECT_GT(frames, 16000u / 2) << "at least half a second of sound in " << buffers << " buffers";
    ASSERT_GE(activity.size(), 2u);
    EXPECT_TRUE(activity.front());
    EXPECT_FALSE(activity.back());
    // What was captured is speech the recogniser understands.
    auto recognizer = OnDeviceSpeechRecognizer::make("en-US", {"minimize window", "maximize window", "close window", "volume up"});
    ASSERT_TRUE(recognizer);
    recorded.insert(recorded.end(), 16000, 0);
    std::string heard;
    for (const auto& t : recognizer->feed(recorded)) {
        if (t.isFinal) heard = t.text;
    }
    EXPECT_EQ(heard, "minimize window");
}

TEST(PulseAudioCaptureTest, NoSourceOrNoServerIsNoMicrophone) {
    if (!testing::PulseTestServer::binary()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it unless PipeWire serves the sound)";
    testing::PulseTestServer server;
    ASSERT_TRUE(server.start());
    AudioCaptureService missing({.makeInput = [&] {
        return std::make_unique<PulseAudioInput>(PulseAudioInput::Options{.server = server.address(), .source = "no.such.source"});
    }});
    EXPECT_EQ(missing.start().error().code, 2);
    AudioCaptureService gone({.makeInput = [] {
        return std::make_unique<PulseAudioInput>(PulseAudioInput::Options{.server = "unix:/nonexistent/native", .timeoutSeconds = 0.2});
    }});
    EXPECT_EQ(gone.start().error().code, 2);
}

// The sound server dies under a running capture (as on a restart): the loss is reported, with its
// reason, and capture starts again once a server is back at the same address.
TEST(PulseAudioCaptureTest, ARecordingTheServerEndsIsReportedAndStartsAgainWhenTheServerIsBack) {
    if (!testing::PulseTestServer::binary()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it unless PipeWire serves the sound)";
    testing::PulseTestServer server;
    ASSERT_TRUE(server.start());
    AudioCaptureService service({.makeInput = [&] {
        return std::make_unique<PulseAudioInput>(PulseAudioInput::Options{.server = server.address(), .timeoutSeconds = 2});
    }});
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AudioCaptureService::Error> lost;
    int buffers = 0;
    service.setOnInterrupted([&](const AudioCaptureService::Error& error) {
        std::lock_guard lock(mutex);
        lost.push_back(error);
        changed.notify_all();
    });
    service.setOnAudioBuffer([&](const AudioBuffer&) {
        std::lock_guard lock(mutex);
        ++buffers;
        changed.notify_all();
    });
    const auto waitFor = [&](auto condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), condition);
    };
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(waitFor([&] { return buffers > 0; })) << "the null sink's monitor delivers silence";

    server.stop();
    ASSERT_TRUE(waitFor([&] { return !lost.empty(); })) << "a capture the server ended is reported";
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(lost.front().code, 4);
        EXPECT_EQ(lost.front().reason, AudioInputFailure::serverLost);
        EXPECT_FALSE(lost.front().description.empty());
    }
    EXPECT_FALSE(service.isCapturing());
    EXPECT_FALSE(service.start()) << "no server to record from";

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(service.start());
    EXPECT_TRUE(service.isCapturing());
    {
        std::lock_guard lock(mutex);
        buffers = 0;
    }
    EXPECT_TRUE(waitFor([&] { return buffers > 0; })) << "sound arrives again";
    service.stop();
    server.stop();
    std::lock_guard lock(mutex);
    EXPECT_EQ(lost.size(), 1u) << "a capture stopped on request, or already stopped, is no loss";
}

TEST(WaveFileAudioInputTest, ARecordingIsPlayedInBuffersThenSilence) {
    std::vector<std::int16_t> samples(3000, 16384);
    WaveFileAudioInput input(samples, {.pace = 0, .trailingSilenceSeconds = 0.2});
    std::vector<std::pair<std::size_t, float>> got;
    std::mutex mutex;
    input.installTap(1024, [&](const AudioBuffer& b) {
        std::lock_guard lock(mutex);
        got.emplace_back(b.samples.size(), b.samples.back());
    });
    ASSERT_TRUE(input.start());
    for (int i = 0; i < 200 && !input.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input.stop();
    std::lock_guard lock(mutex);
    // 3000 samples and 3200 of silence in buffers of 1024.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_FLOAT_EQ(got[0].second, 0.5f);
    EXPECT_FLOAT_EQ(got[2].second, 0.0f) << "the third buffer ends past the recording";
    EXPECT_FALSE(WaveFileAudioInput::open("/nonexistent.wav", {}));
}

} // namespace
} // namespace morvane::platform
