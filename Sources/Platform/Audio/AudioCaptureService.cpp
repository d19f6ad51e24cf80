#include "Platform/Audio/AudioCaptureService.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Pulse/PulseAudioInput.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane::platform {

namespace {
struct SharedSettings {
    std::mutex mutex;
    bool isTestHost = false;
    std::string noInputDescription = "No microphone input is available.";
};
SharedSettings& sharedSettings() {
    static SharedSettings* settings = new SharedSettings;
    return *settings;
}
} // namespace

void AudioCaptureService::configureShared(bool isTestHost, std::string noInputDescription) {
    auto& settings = sharedSettings();
    std::lock_guard lock(settings.mutex);
    settings.isTestHost = isTestHost;
    settings.noInputDescription = std::move(noInputDescription);
}

AudioCaptureService& AudioCaptureService::shared() {
    static AudioCaptureService* service = [] {
        auto& settings = sharedSettings();
        std::lock_guard lock(settings.mutex);
        return new AudioCaptureService(Options{.makeInput = [] { return std::make_unique<PulseAudioInput>(); },
                                               .isTestHost = settings.isTestHost,
                                               .noInputDescription = settings.noInputDescription});
    }();
    return *service;
}

AudioCaptureService::AudioCaptureService(Options options) : options_(std::move(options)) {}

AudioCaptureService::~AudioCaptureService() { stop(); }

AudioInput* AudioCaptureService::input() {
    std::lock_guard lock(inputMutex_);
    if (!input_ && options_.makeInput) input_ = options_.makeInput();
    return input_.get();
}

#define FENRO_LOCKED_PROPERTY(Type, getter, setter, field) \
    Type AudioCaptureService::getter() const {             \
        std::lock_guard lock(lock_);                       \
        return field;                                      \
    }                                                      \
    void AudioCaptureService::setter(Type value) {         \
        std::lock_guard lock(lock_);                       \
        field = std::move(value);                          \
    }
FENRO_LOCKED_PROPERTY(AudioCaptureService::BufferHandler, onAudioBuffer, setOnAudioBuffer, bufferHandler_)
FENRO_LOCKED_PROPERTY(AudioCaptureService::EnergyHandler, onEnergyLevelChanged, setOnEnergyLevelChanged, energyHandler_)
FENRO_LOCKED_PROPERTY(AudioCaptureService::ActivityHandler, onVoiceActivityChanged, setOnVoiceActivityChanged, activityHandler_)
FENRO_LOCKED_PROPERTY(AudioCaptureService::InterruptionHandler, onInterrupted, setOnInterrupted, interruptionHandler_)
FENRO_LOCKED_PROPERTY(float, energyThreshold, setEnergyThreshold, threshold_)
FENRO_LOCKED_PROPERTY(double, silenceDurationThreshold, setSilenceDurationThreshold, silenceThreshold_)
#undef FENRO_LOCKED_PROPERTY

bool AudioCaptureService::isSpeaking() const {
    std::lock_guard lock(lock_);
    return isVoiceActive_;
}

bool AudioCaptureService::isCapturing() const {
    {
        std::lock_guard lock(lock_);
        if (!isRunning_) return false;
    }
    std::lock_guard lock(inputMutex_);
    return input_ && input_->isRunning();
}

float AudioCaptureService::level(std::span<const float> samples) {
    if (samples.empty()) return 0;
    float sum = 0;
    for (const float s : samples) sum += s * s;
    return std::sqrt(sum / static_cast<float>(samples.size()));
}

std::expected<void, AudioCaptureService::Error> AudioCaptureService::start() {
    if (options_.isTestHost) return std::unexpected(Error{1, "Test hosts cannot record audio"});
    {
        std::lock_guard lock(lock_);
        if (isRunning_) return {};
    }
    AudioInput* engine = input();
    const auto format = engine ? engine->inputFormat() : AudioInputFormat{};
    if (!(format.sampleRate > 0) || format.channels == 0) return std::unexpected(Error{2, options_.noInputDescription});
    engine->removeTap();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(lock_);
        generation = nextGeneration_++;
        generation_ = generation;
        isVoiceActive_ = false;
        lastVoiceTime_ = -1e300;
    }
    engine->installTap(framesPerBuffer, [this, generation](const AudioBuffer& buffer) { process(generation, buffer); });
    engine->setOnInterrupted([this, generation](const AudioInputError& error) { interrupted(generation, error); });
    if (auto started = engine->start(); !started) {
        {
            std::lock_guard lock(lock_);
            generation_.reset();
            isRunning_ = false;
        }
        engine->removeTap();
        engine->stop();
        return std::unexpected(Error{3, started.error().description, started.error().reason});
    }
    std::lock_guard lock(lock_);
    isRunning_ = true;
    return {};
}

void AudioCaptureService::process(std::uint64_t generation, const AudioBuffer& buffer) {
    BufferHandler onBuffer;
    EnergyHandler onEnergy;
    ActivityHandler onActivity;
    std::optional<bool> change;
    const float value = level(buffer.samples);
    {
        std::lock_guard lock(lock_);
        if (generation_ != generation) return;
        onBuffer = bufferHandler_;
        onEnergy = energyHandler_;
        onActivity = activityHandler_;
        const double now = clock().wall();
        if (value >= threshold_) {
            lastVoiceTime_ = now;
            if (!isVoiceActive_) change = isVoiceActive_ = true;
        } else if (isVoiceActive_ && now - lastVoiceTime_ > silenceThreshold_) {
            isVoiceActive_ = false;
            change = false;
        }
    }
    if (onBuffer) onBuffer(buffer);
    if (onEnergy) onEnergy(std::min(1.0f, value * 10.0f));
    if (change && onActivity) onActivity(*change);
}

void AudioCaptureService::interrupted(std::uint64_t generation, const AudioInputError& error) {
    InterruptionHandler onInterrupted;
    ActivityHandler onActivity;
    bool wasSpeaking = false;
    {
        std::lock_guard lock(lock_);
        if (generation_ != generation) return;
        generation_.reset();
        isRunning_ = false;
        wasSpeaking = std::exchange(isVoiceActive_, false);
        onInterrupted = interruptionHandler_;
        onActivity = activityHandler_;
    }
    if (wasSpeaking && onActivity) onActivity(false);
    if (onInterrupted) onInterrupted(Error{4, error.description, error.reason});
}

void AudioCaptureService::stop() {
    bool wasRunning = false;
    {
        std::lock_guard lock(lock_);
        wasRunning = isRunning_ || generation_.has_value();
        generation_.reset();
        isRunning_ = false;
        isVoiceActive_ = false;
    }
    if (!wasRunning) return;
    {
        std::lock_guard lock(inputMutex_);
        if (input_) {
            input_->removeTap();
            input_->stop();
        }
    }
    if (const auto handler = onVoiceActivityChanged()) handler(false);
}

} // namespace morvane::platform
