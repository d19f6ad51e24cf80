#pragma once

#include "Platform/Audio/AudioInput.hpp"

#include <memory>
#include <optional>
#include <string>

namespace morvane::platform {

// The default source of the sound server (PulseAudio, or PipeWire's Pulse server), recorded as
// 16 kHz mono float samples: the server converts whatever the microphone gives. The server's
// thread only copies what arrives; a delivery thread of the input's own cuts it into buffers and
// runs the tap, so neither the server's loop nor the caller waits on the consumer. Every request
// to the server is bounded by `timeoutSeconds`.
class PulseAudioInput final : public AudioInput {
public:
    static constexpr double sampleRate = 16000;

    struct Options {
        // The server to reach ("unix:/path/native"); none takes the user's default.
        std::optional<std::string> server;
        // The source to record; none takes the server's default source.
        std::optional<std::string> source;
        double timeoutSeconds = 0.5;
    };

    PulseAudioInput();
    explicit PulseAudioInput(Options options);
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    AudioInputFormat inputFormat() override;
    void installTap(std::size_t framesPerBuffer, Tap tap) override;
    void removeTap() override;
    std::expected<void, AudioInputError> start() override;
    void stop() override;
    bool isRunning() const override;
    // A recording the sound server ends (a restart, a headset switch) is reported here.
    void setOnInterrupted(InterruptionHandler handler) override;

private:
    class Recorder;
    std::unique_ptr<Recorder> recorder_;
};

} // namespace morvane::platform
