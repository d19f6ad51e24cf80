#pragma once

#include "Platform/AudioOutput.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane::platform {

// The default sink of the sound server (PulseAudio, or PipeWire's Pulse server). The service owns
// a threaded main loop and connects on first use, and again after the server went away. Every call
// is bounded by `timeoutSeconds`: a server that is gone or does not answer reads as nothing and
// refuses writes, and the caller never waits longer. Thread-safe.
class PulseAudioOutput final : public AudioOutput {
public:
    struct Options {
        // The server to reach ("unix:/path/native"); none takes the user's default.
        std::optional<std::string> server;
        double timeoutSeconds = 0.5;
    };

    PulseAudioOutput();
    explicit PulseAudioOutput(Options options);
    ~PulseAudioOutput() override;
    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    // The average of the channels over the server's normal (100 %) level, at most 1.
    std::optional<double> volume() const override;
    // Scales every channel alike, so the balance stays; no channel goes past the normal level.
    bool setVolume(double volume) override;
    std::optional<bool> isMuted() const override;
    bool setMuted(bool muted) override;

    // Channel volumes (in the server's units, 0x10000 the normal level) scaled so that their
    // average is `volume` of the normal level, in the same proportions, none past the normal level.
    static std::vector<std::uint32_t> scaledChannels(std::span<const std::uint32_t> channels, double volume);

private:
    class Loop;
    std::unique_ptr<Loop> loop_;
};

} // namespace morvane::platform
