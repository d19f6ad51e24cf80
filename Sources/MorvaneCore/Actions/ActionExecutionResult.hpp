#pragma once

#include <optional>
#include <string>
#include <variant>

namespace morvane {

// The outcome of one action run.
struct ActionExecutionResult {
    // Not carried out; the message says why.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // May or may not have taken effect.
    struct Indeterminate {
        std::string message;
        bool operator==(const Indeterminate&) const = default;
    };
    // Ran to its end and succeeded (or there was nothing to do).
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    // Handed over to the system without a confirmation of its effect.
    struct Submitted {
        bool operator==(const Submitted&) const = default;
    };
    // Not run: withdrawn, no longer valid, or refused at its start.
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    using Case = std::variant<Failed, Indeterminate, Completed, Submitted, Cancelled>;
    Case value = Cancelled{};

    static ActionExecutionResult failed(std::string message) { return {Failed{std::move(message)}}; }
    static ActionExecutionResult indeterminate(std::string message) { return {Indeterminate{std::move(message)}}; }
    static ActionExecutionResult completed() { return {Completed{}}; }
    static ActionExecutionResult submitted() { return {Submitted{}}; }
    static ActionExecutionResult cancelled() { return {Cancelled{}}; }

    // The message of failed and indeterminate results.
    std::optional<std::string> errorMessage() const {
        if (const auto* f = std::get_if<Failed>(&value)) return f->message;
        if (const auto* i = std::get_if<Indeterminate>(&value)) return i->message;
        return std::nullopt;
    }
    bool isIndeterminate() const { return std::holds_alternative<Indeterminate>(value); }
    bool isFailed() const { return std::holds_alternative<Failed>(value); }

    bool operator==(const ActionExecutionResult&) const = default;
};

} // namespace morvane
