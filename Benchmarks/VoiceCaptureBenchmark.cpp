/*
 * Times three steps of the voice path separately, each fed the same synthetic buffer: the capture
 * service's handling of it, its handover to a recognition session, and its decoding. The first two
 * put stubs behind the real services, so neither a microphone nor a speech model adds to their
 * figures. The third runs the real recogniser and reports an error where its model can't be made.
 */
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "Platform/Audio/AudioCaptureService.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"
#include "Platform/Speech/SpeechRecognitionService.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

using namespace morvane::platform;

// An input whose tap the benchmark calls itself, as the delivery thread would.
class BenchInput final : public AudioInput {
public:
    Tap tap;
    // 16 kHz mono, at which a 1024-frame buffer lasts 1024 / 16000 s = 64 ms.
    AudioInputFormat inputFormat() override { return {16000, 1}; }
    void installTap(std::size_t, Tap t) override { tap = std::move(t); }
    void removeTap() override {}
    std::expected<void, AudioInputError> start() override { return {}; }
    void stop() override {}
    bool isRunning() const override { return true; }
};

// A tone with noise over it. The fixed seed gives every run the same samples; 0.07 radians a
// sample is about 178 Hz at 16 kHz.
std::vector<float> speechLikeBuffer() {
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 0.1f);
    std::vector<float> samples(AudioCaptureService::framesPerBuffer);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3f * std::sin(static_cast<float>(i) * 0.07f) + noise(random);
    return samples;
}

// The capture thread's own work for one 1024-frame buffer: the level and the voice activity.
void BM_AudioCaptureBuffer(benchmark::State& state) {
    // Borrowed: the service gets the owning pointer, and this one is set only once makeInput has
    // run.
    BenchInput* input = nullptr;
    AudioCaptureService service({.makeInput = [&] {
        auto made = std::make_unique<BenchInput>();
        input = made.get();
        return made;
    }});
    service.setOnAudioBuffer([](const AudioBuffer& b) { benchmark::DoNotOptimize(b.samples.data()); });
    // After SkipWithError the timing loop runs no iteration, so a null input or an empty tap is
    // not called.
    if (!service.start()) state.SkipWithError("capture did not start");
    const auto samples = speechLikeBuffer();
    for (auto _ : state) input->tap(AudioBuffer{samples, 0});
}
BENCHMARK(BM_AudioCaptureBuffer);

// The hop the capture thread waits for: one buffer handed to the recognition request.
void BM_SpeechAppendBuffer(benchmark::State& state) {
    struct NullTask final : SpeechRecognizer::Task {
        void append(std::span<const float> s) override { benchmark::DoNotOptimize(s.data()); }
        void endAudio() override {}
        void cancel() override {}
    };
    struct NullRecognizer final : SpeechRecognizer {
        bool isAvailable() const override { return true; }
        bool supportsOnDeviceRecognition() const override { return true; }
        // The result handler is dropped, so no transcript comes back during the timing.
        std::shared_ptr<Task> recognitionTask(const std::vector<std::string>&, ResultHandler) override { return std::make_shared<NullTask>(); }
    };
    SpeechRecognitionService service({.makeRecognizer = [](const std::string&) { return std::make_unique<NullRecognizer>(); }});
    if (!service.startSession()) state.SkipWithError("no session");
    const auto samples = speechLikeBuffer();
    for (auto _ : state) service.appendAudioBuffer(samples);
}
BENCHMARK(BM_SpeechAppendBuffer);

// The recogniser's decoding of 64 ms of sound (on its own queue, off the capture thread).
void BM_OnDeviceDecodeBuffer(benchmark::State& state) {
    std::vector<std::string> phrases;
    for (const auto& row : morvane::VoiceCommandParser::commandTable()) phrases.insert(phrases.end(), row.phrases.begin(), row.phrases.end());
    auto recognizer = OnDeviceSpeechRecognizer::make("en-US", phrases, "fenro");
    if (!recognizer) return state.SkipWithError("no US English model");
    std::vector<std::int16_t> pcm;
    // Converted ahead of the loop, so only feed is timed. The tone's peak of 0.3 becomes 6000; a
    // sample would have to pass 1.638 to leave the 16-bit range.
    for (const float s : speechLikeBuffer()) pcm.push_back(static_cast<std::int16_t>(s * 20000));
    for (auto _ : state) benchmark::DoNotOptimize(recognizer->feed(pcm));
}
BENCHMARK(BM_OnDeviceDecodeBuffer);

} // namespace
