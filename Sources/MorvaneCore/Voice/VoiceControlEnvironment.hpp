#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ActionTargetEnvironment.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Voice/VoiceCommandEvaluation.hpp"
#include "Platform/Host/TimerHandle.hpp"
#include "Platform/Identifiers.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::platform {
class AudioCaptureService;
class SpeechRecognitionService;
} // namespace morvane::platform

namespace morvane {

// A failure of the capture or recognition services, with the text shown to the user.
struct VoiceServiceError {
    std::string localizedDescription;
    bool operator==(const VoiceServiceError&) const = default;
};

// What the AI answers about a transcript that may hold a near-homophone of the wake word.
struct WakeWordMatchResult {
    bool detected = false;
    // The text after the wake word; empty unless detected.
    std::string command;
    bool operator==(const WakeWordMatchResult&) const = default;
};

// Everything voice control reaches outside itself. Every member is called on the main thread;
// the asynchronous ones answer there too.
struct VoiceControlEnvironment {
    using Completion = std::function<void(bool)>;
    using TranscriptHandler = std::function<void(const std::string& text, bool isFinal)>;
    using ErrorHandler = std::function<void(const VoiceServiceError&)>;
    using ActivityHandler = std::function<void(bool isSpeaking)>;
    using Aliases = std::map<std::string, std::string>;

    std::function<bool()> permitted;
    std::function<bool()> microphoneGranted;
    std::function<bool()> speechGranted;
    std::function<void(Completion)> requestMicrophone;
    std::function<void(Completion)> requestSpeech;
    // Sets recognition up for a locale and installs the hints.
    std::function<void(const std::string& language)> configure;
    // `reset`: forget the current recognition and begin a fresh one.
    std::function<void(TranscriptHandler, ErrorHandler, ActivityHandler, bool reset)> bind;
    // Installs the handler told, on the main thread, when capture stops on its own (the sound
    // server went away or restarted, a headset left) with the text to show; voice control then
    // starts listening again once it can.
    std::function<void(ErrorHandler)> watchCapture;
    std::function<std::expected<void, VoiceServiceError>()> startCapture;
    std::function<void()> stopCapture;
    std::function<std::expected<void, VoiceServiceError>()> startRecognition;
    std::function<void()> stopRecognition;
    // Ask the recognition for its final transcript now.
    std::function<void()> endAudio;
    std::function<AIConfig()> aiConfig;
    std::function<void(const std::string& text, const std::string& wakeWord, const AIConfig&,
                       const std::optional<RuntimePrivacy::AILease>&, std::function<void(std::optional<WakeWordMatchResult>)>)>
        fuzzy;
    std::function<void(const std::string& text, const AIConfig&, const std::optional<RuntimePrivacy::AILease>&,
                       std::function<void(std::optional<ParsedVoiceCommand>)>)>
        resolve;
    std::function<std::optional<platform::ProcessID>()> frontmostPID;
    std::function<void(const ActionModel&, std::optional<platform::ProcessID> expectedPID, const ActionRequestPtr&,
                       std::function<void(const ActionExecutionResult&)>)>
        dispatch;
    std::function<platform::TimerHandle(double seconds, std::function<void()> block)> schedule;
    std::shared_ptr<RuntimePrivacy> privacy;
    std::optional<ActionTargetEnvironment> targetEnvironment;
    // Seconds of the monotonic clock.
    std::function<double()> monotonicTime;
    std::function<VoiceCommandEvaluation(const std::string& text, const Aliases& customAliases)> evaluate;
    std::function<bool()> isAudioSpeaking;
    // False when recognition has decoded all the audio it was given. Otherwise true, and the
    // handler is called on the main thread once it has, after the transcripts that audio gave.
    std::function<bool(std::function<void()>)> whenRecognitionCaughtUp;

    static VoiceControlEnvironment live();

    // The capture and recognition services a record reaches, and the settings it reads for them.
    struct VoiceServices {
        struct Settings {
            AIConfig ai;
            bool preferLLMIntent = false;
            std::string wakeWord;
            Aliases customAliases;
        };
        platform::SpeechRecognitionService& speech;
        platform::AudioCaptureService& capture;
        std::function<Settings()> settings;
        // Stopping does nothing in a test process.
        bool testProcess = false;
    };
    // Sets the members that reach capture and recognition (configure, bind, watchCapture, the
    // starts and stops, endAudio, isAudioSpeaking, whenRecognitionCaughtUp) over these services; the others stay as they are.
    static void useServices(VoiceControlEnvironment& env, const VoiceServices& services);

    // How long the AI may take to tell a near-homophone of the wake word, and an intent.
    static constexpr double fuzzyTimeLimit = 3.5;
    static constexpr double resolveTimeLimit = 4.5;
    // The phrases recognition is told to expect: the wake word, then the spoken application
    // names (custom, then built in), trimmed, each once whatever its letter case.
    static std::vector<std::string> recognitionHints(const std::string& wakeWord, const Aliases& customAliases);
    // The command a transcript names by itself, told without the AI: the match is logged with the
    // text, and no request leaves the machine. Nothing when only the AI can tell what it asks.
    static std::optional<ParsedVoiceCommand> localCommand(const std::string& text, const Aliases& customAliases);
    // What the machine's recogniser listens for besides those: every command phrase, and the
    // launch words it can speak (its dictionary is English) before each application name.
    struct RecognizerVocabulary {
        std::vector<std::string> phrases;
        std::vector<std::string> namePrefixes;
    };
    static RecognizerVocabulary recognizerVocabulary();
    // Wraps a transcript handler for delivery on the main thread. While voice AI is preferred, a
    // transcript is stamped with the consent of its moment and dropped when that consent changed
    // before it reached the main thread.
    static TranscriptHandler privacyCheckedDelivery(std::shared_ptr<RuntimePrivacy> privacy,
                                                    std::function<std::pair<AIConfig, bool>()> readSettings, TranscriptHandler handler);
};

} // namespace morvane
