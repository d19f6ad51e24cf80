/*
 * Holds the results of gesture practice: the verdict on a finished stroke, the reason for a miss,
 * the hint shown while drawing, and the running totals of a session. The verdict and the reason
 * are each a variant of small structs, so only the data that fits the case exists. A failed
 * verdict carries a reason, and the totals are updated by recording finished verdicts.
 */
#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <set>
#include <string>
#include <variant>

namespace morvane {

// Why a practice stroke missed its target; direction texts are localized token names.
struct GesturePracticeFailureReason {
    // For a target of U then D with only U drawn, the counts are 1 and 2 and the next direction is
    // the name of D.
    struct ReleasedEarly {
        int completedCount = 0;
        int expectedCount = 0;
        std::string nextDirection;
        bool operator==(const ReleasedEarly&) const = default;
    };
    struct ExtraStroke {
        std::string extraDirection;
        bool operator==(const ExtraStroke&) const = default;
    };
    struct WrongDirection {
        std::string expected;
        std::string actual;
        bool operator==(const WrongDirection&) const = default;
    };
    struct StrokeTooShort {
        bool operator==(const StrokeTooShort&) const = default;
    };
    struct LoopNotClosed {
        bool operator==(const LoopNotClosed&) const = default;
    };
    struct Unrecognized {
        bool operator==(const Unrecognized&) const = default;
    };

    // A new alternative also needs an overload in the visitor that builds the message, or that
    // code no longer compiles.
    std::variant<ReleasedEarly, ExtraStroke, WrongDirection, StrokeTooShort, LoopNotClosed, Unrecognized> value;

    static GesturePracticeFailureReason releasedEarly(int completed, int expected, std::string next) {
        return {ReleasedEarly{completed, expected, std::move(next)}};
    }
    static GesturePracticeFailureReason extraStroke(std::string extra) { return {ExtraStroke{std::move(extra)}}; }
    static GesturePracticeFailureReason wrongDirection(std::string expected, std::string actual) {
        return {WrongDirection{std::move(expected), std::move(actual)}};
    }
    static GesturePracticeFailureReason strokeTooShort() { return {StrokeTooShort{}}; }
    static GesturePracticeFailureReason loopNotClosed() { return {LoopNotClosed{}}; }
    static GesturePracticeFailureReason unrecognized() { return {Unrecognized{}}; }

    std::string localizedMessage() const;

    bool operator==(const GesturePracticeFailureReason&) const = default;
};

struct GesturePracticeEvaluation {
    struct Succeeded {
        std::string pattern;
        GestureRule rule; // the target rule
        bool operator==(const Succeeded&) const = default;
    };
    struct Failed {
        // May be empty, since a stroke can fail before any direction was recognised.
        std::string observedPattern;
        GesturePracticeFailureReason reason;
        bool operator==(const Failed&) const = default;
    };
    // Nothing that counts as a stroke was drawn.
    struct Neutral {
        bool operator==(const Neutral&) const = default;
    };

    std::variant<Succeeded, Failed, Neutral> value;

    static GesturePracticeEvaluation succeeded(std::string pattern, GestureRule rule) {
        return {Succeeded{std::move(pattern), std::move(rule)}};
    }
    static GesturePracticeEvaluation failed(std::string observed, GesturePracticeFailureReason reason) {
        return {Failed{std::move(observed), std::move(reason)}};
    }
    static GesturePracticeEvaluation neutral() { return {Neutral{}}; }

    bool operator==(const GesturePracticeEvaluation&) const = default;
};

// The step count is the number of leading tokens that agree with the target; for a circle target
// it is 0 until the loop closes and then 1.
struct GesturePracticeLiveFeedback {
    std::string recognizedPattern;
    int completedStepCount = 0;
    std::string hintMessage;
    bool isReadyToRelease = false;
    bool operator==(const GesturePracticeLiveFeedback&) const = default;
};

// Attempts and passes while a practice window is open.
struct GesturePracticeSessionStats {
    // Being a set, it keeps one entry per rule however often it is passed: three passes of one
    // rule give a pass count of 3 and one ID here.
    std::set<UUID> passedRuleIDs;
    // Successes and failures both count, neutral results do not, so this is never below the pass
    // count when only recording changes them.
    int attemptCount = 0;
    int passCount = 0;

    void record(const GesturePracticeEvaluation& evaluation);

    bool operator==(const GesturePracticeSessionStats&) const = default;
};

} // namespace morvane
