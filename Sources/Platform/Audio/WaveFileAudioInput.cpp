#include "Platform/Audio/WaveFileAudioInput.hpp"

#include "Platform/Speech/WaveFileSource.hpp"

#include <chrono>

namespace morvane::platform {

std::expected<std::unique_ptr<WaveFileAudioInput>, std::string> WaveFileAudioInput::open(const std::filesystem::path& path,
                                                                                         Options options) {
    auto samples = WaveFileSource::read(path);
    if (!samples) return std::unexpected(samples.error());
    return std::make_unique<WaveFileAudioInput>(std::move(*samples), options);
}

WaveFileAudioInput::WaveFileAudioInput(std::vector<std::int16_t> samples, Options options) : options_(options) {
    samples_.reserve(samples.size());
    for (const auto s : samples) samples_.push_back(static_cast<float>(s) / 32768.0f);
}

WaveFileAudioInput::~WaveFileAudioInput() { stop(); }

void WaveFileAudioInput::installTap(std::size_t framesPerBuffer, Tap tap) {
    std::lock_guard lock(mutex_);
    frames_ = std::max<std::size_t>(1, framesPerBuffer);
    tap_ = std::move(tap);
}

void WaveFileAudioInput::removeTap() {
    std::lock_guard lock(mutex_);
    tap_ = nullptr;
}

std::expected<void, AudioInputError> WaveFileAudioInput::start() {
    std::lock_guard lock(mutex_);
    if (running_) return {};
    running_ = true;
    stopping_ = false;
    finished_ = false;
    player_ = std::thread([this] { play(); });
    return {};
}

void WaveFileAudioInput::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        stopping_ = true;
    }
    stopRequested_.notify_all();
    if (player_.joinable()) player_.join();
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool WaveFileAudioInput::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

bool WaveFileAudioInput::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void WaveFileAudioInput::play() {
    const auto begin = std::chrono::steady_clock::now();
    const std::size_t silenceFrames = options_.trailingSilenceSeconds < 0
                                          ? SIZE_MAX
                                          : static_cast<std::size_t>(options_.trailingSilenceSeconds * 16000);
    std::vector<float> buffer;
    std::size_t at = 0;
    while (true) {
        std::size_t frames = 0;
        Tap tap;
        {
            std::unique_lock lock(mutex_);
            // Real time: buffer n is due when n buffers' worth of sound has passed.
            const auto due = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(static_cast<double>(at) / 16000.0 * options_.pace));
            if (stopRequested_.wait_until(lock, due, [this] { return stopping_; })) return;
            if (silenceFrames != SIZE_MAX && at >= samples_.size() + silenceFrames) {
                finished_ = true;
                return;
            }
            frames = frames_;
            tap = tap_;
        }
        buffer.assign(frames, 0.0f);
        for (std::size_t i = 0; i < frames && at + i < samples_.size(); ++i) buffer[i] = samples_[at + i];
        const double time = static_cast<double>(at) / 16000.0;
        at += frames;
        if (tap) tap(AudioBuffer{buffer, time});
    }
}

} // namespace morvane::platform
