#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

enum class VoiceControlErrorKind { microphonePermissionDenied, speechRecognitionPermissionDenied, engineFailure };

std::string_view toString(VoiceControlErrorKind kind);
std::optional<VoiceControlErrorKind> voiceControlErrorKindFromString(std::string_view raw);

// The published state of voice control.
struct VoiceControlState {
    struct Listening {
        std::string partialText;
        bool operator==(const Listening&) const = default;
    };
    struct Executing {
        std::string description;
        bool operator==(const Executing&) const = default;
    };
    struct Finished {
        std::string description;
        // The effect was confirmed, not only submitted.
        bool verified = false;
        bool operator==(const Finished&) const = default;
    };
    struct Ignored {
        std::string message;
        bool operator==(const Ignored&) const = default;
    };
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    std::variant<Listening, Executing, Finished, Ignored, Error, Idle> value = Idle{};

    static VoiceControlState listening(std::string text) { return {Listening{std::move(text)}}; }
    static VoiceControlState executing(std::string description) { return {Executing{std::move(description)}}; }
    static VoiceControlState finished(std::string description, bool verified) { return {Finished{std::move(description), verified}}; }
    static VoiceControlState ignored(std::string message) { return {Ignored{std::move(message)}}; }
    static VoiceControlState error(std::string message) { return {Error{std::move(message)}}; }
    static VoiceControlState idle() { return {Idle{}}; }

    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const VoiceControlState&) const = default;
};

} // namespace morvane
