#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"

#include <span>
#include <variant>

namespace morvane {

// What a finished stroke is resolved for, with the rules that decide it. The mode borrows the
// caller's rule list (or vocabulary) for the length of the call; given a vocabulary, resolution
// reads the patterns it normalised instead of normalising every rule again.
struct StrokeResolutionMode {
    // Executing gestures: the enabled mouse-stroke rules count.
    struct RuntimeExecution {
        std::span<const GestureRule> activeRules;
    };
    // Inspecting a stroke on a canvas: the enabled mouse-stroke rules count.
    struct StudioInspection {
        std::span<const GestureRule> activeRules;
    };
    // Recording a new stroke: every mouse-stroke rule counts, enabled or not.
    struct RecordingCanvas {
        std::span<const GestureRule> existingRules;
    };

    std::variant<RuntimeExecution, StudioInspection, RecordingCanvas> value;
    // The rules of `value` with their patterns normalised; none makes resolution normalise them.
    const StrokeRuleVocabulary* vocabulary = nullptr;

    static StrokeResolutionMode runtimeExecution(std::span<const GestureRule> activeRules) { return {RuntimeExecution{activeRules}}; }
    static StrokeResolutionMode studioInspection(std::span<const GestureRule> activeRules) { return {StudioInspection{activeRules}}; }
    static StrokeResolutionMode recordingCanvas(std::span<const GestureRule> existingRules) { return {RecordingCanvas{existingRules}}; }
    static StrokeResolutionMode runtimeExecution(const StrokeRuleVocabulary& activeRules) {
        return {RuntimeExecution{activeRules.rules()}, &activeRules};
    }
    static StrokeResolutionMode studioInspection(const StrokeRuleVocabulary& activeRules) {
        return {StudioInspection{activeRules.rules()}, &activeRules};
    }
    static StrokeResolutionMode recordingCanvas(const StrokeRuleVocabulary& existingRules) {
        return {RecordingCanvas{existingRules.rules()}, &existingRules};
    }

    std::span<const GestureRule> rules() const {
        return std::visit([](const auto& m) -> std::span<const GestureRule> {
            if constexpr (std::is_same_v<std::decay_t<decltype(m)>, RecordingCanvas>) return m.existingRules;
            else return m.activeRules;
        }, value);
    }
};

} // namespace morvane
