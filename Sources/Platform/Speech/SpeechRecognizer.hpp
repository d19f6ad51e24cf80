#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace morvane::platform {

struct SpeechRecognitionError {
    std::string domain;
    long code = 0;
    std::string description;
    bool operator==(const SpeechRecognitionError&) const = default;
};

struct SpeechRecognitionResult {
    // The whole best transcription of the task so far.
    std::string text;
    bool isFinal = false;
    bool operator==(const SpeechRecognitionResult&) const = default;
};

// The machine's recogniser for one locale. A task takes audio until its audio ends or it is
// cancelled, and reports results and errors on a thread of the recogniser's choosing; a
// cancelled task reports nothing more.
class SpeechRecognizer {
public:
    using ResultHandler = std::function<void(std::optional<SpeechRecognitionResult>, std::optional<SpeechRecognitionError>)>;

    class Task {
    public:
        virtual ~Task() = default;
        // Mono float samples at 16 kHz; quick: the work happens on the recogniser's thread.
        virtual void append(std::span<const float> samples) = 0;
        // Its final result (or an error when nothing was heard) follows.
        virtual void endAudio() = 0;
        virtual void cancel() = 0;
        // False when every sample appended so far has been decoded and its results reported.
        // Otherwise true, and `done` is called, on a thread of the recogniser's choosing, once
        // they have (a recogniser still loading its model is behind by all it was given).
        virtual bool whenCaughtUp(std::function<void()> done) {
            (void)done;
            return false;
        }
    };

    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // `contextualStrings`: phrases the speaker is likely to say.
    virtual std::shared_ptr<Task> recognitionTask(const std::vector<std::string>& contextualStrings, ResultHandler handler) = 0;
};

// None when the platform has no recogniser for the locale.
using SpeechRecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>(const std::string& localeIdentifier)>;

} // namespace morvane::platform
