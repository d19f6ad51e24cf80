#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Voice/VoiceCommandRejection.hpp"

#include <string>
#include <variant>

namespace morvane {

// A recognised spoken command.
struct ParsedVoiceCommand {
    // The utterance as it was passed in.
    std::string rawText;
    // The analysed command clause that matched.
    std::string cleanedText;
    ActionModel action;
    // Localized text of the action for the voice feedback.
    std::string description;

    bool operator==(const ParsedVoiceCommand&) const = default;
};

// The outcome of evaluating one utterance.
struct VoiceCommandEvaluation {
    struct Command {
        ParsedVoiceCommand command;
        bool operator==(const Command&) const = default;
    };
    // Nothing matched; carries the analysed command text.
    struct Unrecognized {
        std::string text;
        bool operator==(const Unrecognized&) const = default;
    };
    struct Rejected {
        VoiceCommandRejection rejection;
        bool operator==(const Rejected&) const = default;
    };
    std::variant<Command, Unrecognized, Rejected> value;

    static VoiceCommandEvaluation command(ParsedVoiceCommand c) { return {Command{std::move(c)}}; }
    static VoiceCommandEvaluation unrecognized(std::string text) { return {Unrecognized{std::move(text)}}; }
    static VoiceCommandEvaluation rejected(VoiceCommandRejection r) { return {Rejected{r}}; }

    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const VoiceCommandEvaluation&) const = default;
};

} // namespace morvane
