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

// Why an input would not start, or stopped on its own.
enum class AudioInputFailure {
    unavailable,       // no better reason known
    serverUnreachable, // the sound server does not answer
    recordingRefused,  // the server would not make a recording stream
    sourceFailed,      // the stream to the microphone did not come up
    serverLost,        // a running recording ended: the server went away or restarted, the device left
};

struct AudioInputError {
    AudioInputFailure reason = AudioInputFailure::unavailable;
    // The input's own words (the sound server's), for the log.
    std::string description;

    AudioInputError() = default;
    AudioInputError(std::string text) : description(std::move(text)) {}
    AudioInputError(AudioInputFailure why, std::string text) : reason(why), description(std::move(text)) {}
    bool operator==(const AudioInputError&) const = default;
};

// The source of captured sound: the default input of the sound server, or a recording played
// as if it were spoken. The tap runs on the input's own delivery thread, never on the caller's.
class AudioInput {
public:
    using Tap = std::function<void(const AudioBuffer&)>;
    using InterruptionHandler = std::function<void(const AudioInputError&)>;

    virtual ~AudioInput() = default;
    // What the input delivers; a rate of 0 or no channels when there is no input to record.
    virtual AudioInputFormat inputFormat() = 0;
    // Replaces the tap; buffers come in `framesPerBuffer` frames once started.
    virtual void installTap(std::size_t framesPerBuffer, Tap tap) = 0;
    virtual void removeTap() = 0;
    virtual std::expected<void, AudioInputError> start() = 0;
    // Returns once no tap call runs any more.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Told, on a thread of the input's own and holding none of its locks, when a started input
    // stops without being asked (then it is no longer running; `start` tries again). An input that
    // cannot be lost never calls it.
    virtual void setOnInterrupted(InterruptionHandler handler) { (void)handler; }
};

} // namespace morvane::platform
