#pragma once

#include "Platform/Audio/AudioInput.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace morvane::platform {

// The microphone front end of voice control: one tap on an audio input, every buffer handed to
// a consumer, each buffer's level measured and a voice-activity flag derived with a silence
// hang-over. The handlers run on the input's delivery thread (the last "not speaking" of a stop
// on the caller's), outside the lock.
class AudioCaptureService {
public:
    using BufferHandler = std::function<void(const AudioBuffer&)>;
    using EnergyHandler = std::function<void(float)>;
    using ActivityHandler = std::function<void(bool)>;

    struct Error {
        // 1: a test host, which records nothing; 2: no input; 3: the input would not start;
        // 4: capture stopped on its own (the sound server went away).
        int code = 0;
        std::string description;
        AudioInputFailure reason = AudioInputFailure::unavailable;
        bool operator==(const Error&) const = default;
    };
    using InterruptionHandler = std::function<void(const Error&)>;

    struct Options {
        // Made on first start (the sound server is reached only when capture is wanted).
        std::function<std::unique_ptr<AudioInput>()> makeInput;
        bool isTestHost = false;
        // The text of a missing input, shown to the user.
        std::string noInputDescription = "No microphone input is available.";
    };

    // Over the sound server's default source. `configure` before the first use sets the test-host
    // flag and the missing-input text; later calls change nothing.
    static AudioCaptureService& shared();
    static void configureShared(bool isTestHost, std::string noInputDescription);

    explicit AudioCaptureService(Options options);
    ~AudioCaptureService();
    AudioCaptureService(const AudioCaptureService&) = delete;
    AudioCaptureService& operator=(const AudioCaptureService&) = delete;

    static constexpr std::size_t framesPerBuffer = 1024;

    BufferHandler onAudioBuffer() const;
    void setOnAudioBuffer(BufferHandler handler);
    EnergyHandler onEnergyLevelChanged() const;
    void setOnEnergyLevelChanged(EnergyHandler handler);
    ActivityHandler onVoiceActivityChanged() const;
    void setOnVoiceActivityChanged(ActivityHandler handler);
    // Told (code 4) when capture stops without being asked; `start` may be tried again.
    InterruptionHandler onInterrupted() const;
    void setOnInterrupted(InterruptionHandler handler);

    float energyThreshold() const;
    void setEnergyThreshold(float threshold);
    double silenceDurationThreshold() const;
    void setSilenceDurationThreshold(double seconds);

    bool isSpeaking() const;
    bool isCapturing() const;

    std::expected<void, Error> start();
    void stop();

    // Root mean square of the samples (0 for none).
    static float level(std::span<const float> samples);

private:
    void process(std::uint64_t generation, const AudioBuffer& buffer);
    void interrupted(std::uint64_t generation, const AudioInputError& error);
    AudioInput* input();

    Options options_;
    mutable std::mutex inputMutex_;
    std::unique_ptr<AudioInput> input_;

    mutable std::mutex lock_;
    bool isRunning_ = false;
    std::optional<std::uint64_t> generation_;
    std::uint64_t nextGeneration_ = 1;
    BufferHandler bufferHandler_;
    EnergyHandler energyHandler_;
    ActivityHandler activityHandler_;
    InterruptionHandler interruptionHandler_;
    float threshold_ = 0.005f;
    double silenceThreshold_ = 1.2;
    double lastVoiceTime_ = -1e300;
    bool isVoiceActive_ = false;
};

} // namespace morvane::platform
