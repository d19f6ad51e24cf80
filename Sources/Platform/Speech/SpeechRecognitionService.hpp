#pragma once

#include "Platform/Audio/AudioInput.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/TimerHandle.hpp"
#include "Platform/Speech/SpeechRecognizer.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

// Turns the microphone's buffers into text with the machine's recogniser: one recogniser for the
// configured locale and, while a session is active, one recognition task at a time, renewed by
// itself after each final result or error. All state belongs to a private serial queue; every
// operation runs there synchronously (so none may be called from a handler, which runs there).
class SpeechRecognitionService {
public:
    enum class LogLevel { debug, info, warning, error };
    using TextHandler = std::function<void(const std::string&)>;
    using ErrorHandler = std::function<void(const SpeechRecognitionError&)>;

    struct Options {
        SpeechRecognizerFactory makeRecognizer;
        std::function<void(LogLevel, const std::string&)> log;
    };

    // The recogniser's own domain: its errors with code `noSpeechCode` (nothing was heard) are
    // retried quietly after a second, its other errors after half a second.
    static constexpr const char* recognizerErrorDomain = "OnDeviceSpeechRecognizer";
    static constexpr long noSpeechCode = 1110;
    static constexpr const char* serviceErrorDomain = "SpeechRecognitionService";

    // Built on first use from the options given to `configureShared` before it.
    static SpeechRecognitionService& shared();
    static void configureShared(Options options);

    explicit SpeechRecognitionService(Options options);
    ~SpeechRecognitionService();
    SpeechRecognitionService(const SpeechRecognitionService&) = delete;
    SpeechRecognitionService& operator=(const SpeechRecognitionService&) = delete;

    void setupRecognizer(const std::string& localeIdentifier);
    void setContextualStrings(std::vector<std::string> strings);
    void setHandlers(TextHandler partial, TextHandler final, ErrorHandler error, bool reset);
    bool isAvailable();
    bool isRecognizerInitializedForTesting();
    std::expected<void, SpeechRecognitionError> startSession();
    void stopSession();
    void resetSession();
    // From the capture thread: waits only for the hand-over to the task.
    void appendAudioBuffer(std::span<const float> samples);
    void endAudioForFinalResult();
    // False when the current task has decoded all the audio it was given (or there is none).
    // Otherwise true, and `done` runs on the state queue once it has, after the results it gave.
    bool whenRecognitionCaughtUp(std::function<void()> done);

    bool isSessionActive();
    const std::string& queueLabel() const { return stateQueue_.label(); }

private:
    using UUID = std::uint64_t;

    std::expected<void, SpeechRecognitionError> beginNewRecognitionRequest();
    void ensureRecognizer();
    void logRecognizer(const char* prefix);
    void stop();
    void reset();
    void handleRecognitionResult(UUID request, std::optional<SpeechRecognitionResult> result,
                                 std::optional<SpeechRecognitionError> error);
    void scheduleRestart(double delay);
    void performRestart(UUID restart);
    void log(LogLevel level, const std::string& message) const;
    static std::string tag(UUID id);

    // What the recogniser's deliveries hold of the service: cleared when the service goes.
    struct Link {
        std::mutex mutex;
        SpeechRecognitionService* service = nullptr;
    };

    Options options_;
    std::unique_ptr<SpeechRecognizer> recognizer_;
    // The request: the task that receives audio.
    std::shared_ptr<SpeechRecognizer::Task> recognitionRequest_;
    bool isSessionActive_ = false;
    std::string currentLanguage_ = "zh-CN";
    std::uint64_t bufferAppendCount_ = 0;
    std::optional<UUID> activeTaskId_;
    bool isStartingRequest_ = false;
    std::optional<UUID> restartID_;
    bool suppressRestartOnce_ = false;
    std::vector<std::string> contextualStrings_;
    TextHandler partialHandler_;
    TextHandler finalHandler_;
    ErrorHandler errorHandler_;
    UUID nextID_ = 1;
    std::shared_ptr<Link> link_;
    // Owns every field above. Declared last, so it runs what is queued and joins while they live.
    SerialQueue stateQueue_;
};

} // namespace morvane::platform
