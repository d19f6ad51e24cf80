#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"
#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"

#include <optional>
#include <string>
#include <variant>

namespace morvane {

// A moment of the demonstration animation: button down, stroke, button up, result.
struct GestureDemoPhase {
    struct PressHold {
        double progress = 0;
        bool operator==(const PressHold&) const = default;
    };
    struct Stroke {
        double progress = 0;     // share of the stroke time
        double pathFraction = 0; // share of the path drawn
        int activeSegmentIndex = 0;
        bool operator==(const Stroke&) const = default;
    };
    struct Release {
        double progress = 0;
        bool operator==(const Release&) const = default;
    };
    struct Result {
        double progress = 0;
        bool operator==(const Result&) const = default;
    };

    std::variant<PressHold, Stroke, Release, Result> value;

    static GestureDemoPhase pressHold(double progress) { return {PressHold{progress}}; }
    static GestureDemoPhase stroke(double progress, double pathFraction, int activeSegmentIndex) {
        return {Stroke{progress, pathFraction, activeSegmentIndex}};
    }
    static GestureDemoPhase release(double progress) { return {Release{progress}}; }
    static GestureDemoPhase result(double progress) { return {Result{progress}}; }

    bool isButtonPressed() const { return value.index() <= 1; }

    bool operator==(const GestureDemoPhase&) const = default;
};

// The clock of the demonstration animation; the caller keeps the start time.
namespace GestureDemoTimeline {

inline constexpr double pressDuration = 0.3;
inline constexpr double strokeDuration = 1.2;
inline constexpr double releaseDuration = 0.3;
inline constexpr double resultDuration = 0.6;
inline constexpr double totalDuration = 2.4; // the sum of the four

GestureDemoPhase phase(double secondsSinceStart, const GestureTrajectoryGeometry& geometry);
std::string triggerShortName(TriggerButtonType trigger);
std::string triggerHoldCaption(TriggerButtonType trigger, const std::optional<SideButtonMappingConfig>& sideButtons);

} // namespace GestureDemoTimeline

} // namespace morvane
