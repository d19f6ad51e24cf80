#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>

namespace morvane::platform {

// One buffer of captured sound: mono float samples in [-1, 1] at the input's rate, and the
// seconds of audio delivered before it.
struct AudioBuffer {
    std::span<const float> samples;
    double time = 0;
};

struct AudioInputFormat {
    double sampleRate = 0;
    int channels = 0;
    bool operator==(const AudioInputFormat&) const = default;
};

// The source of captured sound: the default input of the sound server, or a recording played
// as if it were spoken. The tap runs on the input's own delivery thread, never on the caller's.
class AudioInput {
public:
    using Tap = std::function<void(const AudioBuffer&)>;

    virtual ~AudioInput() = default;
    // What the input delivers; a rate of 0 or no channels when there is no input to record.
    virtual AudioInputFormat inputFormat() = 0;
    // Replaces the tap; buffers come in `framesPerBuffer` frames once started.
    virtual void installTap(std::size_t framesPerBuffer, Tap tap) = 0;
    virtual void removeTap() = 0;
    // Fails with a description the user can read.
    virtual std::expected<void, std::string> start() = 0;
    // Returns once no tap call runs any more.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

} // namespace morvane::platform
