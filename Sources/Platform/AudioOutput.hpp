#pragma once

#include <optional>

namespace morvane::platform {

// The default audio output: its volume and mute switch. Nothing is read and false is answered
// when there is no output device.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // 0...1.
    virtual std::optional<double> volume() const = 0;
    // Clamps to 0...1.
    virtual bool setVolume(double volume) = 0;
    virtual std::optional<bool> isMuted() const = 0;
    virtual bool setMuted(bool muted) = 0;
};

} // namespace morvane::platform
