#pragma once

#include "Platform/Audio/AudioInput.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvane::platform {

// A recording played into voice control as if it were spoken into the microphone: 16 kHz mono
// (WaveFileSource reads and converts it), delivered in buffers at the pace of speech on a thread
// of its own, followed by silence until stopped, as a microphone in a quiet room would go on.
class WaveFileAudioInput final : public AudioInput {
public:
    struct Options {
        // 1 plays in real time; 0 delivers as fast as the tap takes it.
        double pace = 1;
        // The silence after the recording, in seconds; negative: until stopped.
        double trailingSilenceSeconds = -1;
    };

    // Fails with the reason the recording cannot be read.
    static std::expected<std::unique_ptr<WaveFileAudioInput>, std::string> open(const std::filesystem::path& path, Options options);
    WaveFileAudioInput(std::vector<std::int16_t> samples, Options options);
    ~WaveFileAudioInput() override;

    AudioInputFormat inputFormat() override { return {16000, 1}; }
    void installTap(std::size_t framesPerBuffer, Tap tap) override;
    void removeTap() override;
    std::expected<void, AudioInputError> start() override;
    void stop() override;
    bool isRunning() const override;
    // Whether the recording (and its trailing silence, when bounded) has been delivered.
    bool finished() const;

private:
    void play();

    std::vector<float> samples_;
    Options options_;
    mutable std::mutex mutex_;
    std::condition_variable stopRequested_;
    std::size_t frames_ = 1024;
    Tap tap_;
    bool running_ = false;
    bool stopping_ = false;
    bool finished_ = false;
    std::thread player_;
};

} // namespace morvane::platform
