#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// The AI client's synchronous checks the AI line of the readiness list asks.
struct AIReadinessChecks {
    // Whether the settings give a request address.
    std::function<bool(const AIConfig&)> hasRequestURL;
    // Whether the client's preflight finds a problem.
    std::function<bool(const AIConfig&)> hasPreflightProblem;
    // An http or https address with a host; the AI client's own preflight.
    static AIReadinessChecks live();
};

// What works now, for the last step of onboarding.
struct OnboardingReadinessSnapshot {
    enum class Feature { gestures, snapping, ai, trackpad };
    static constexpr std::array<Feature, 4> allFeatures{Feature::gestures, Feature::snapping, Feature::ai, Feature::trackpad};

    // The single button of the readiness list.
    enum class Action { permissions, relaunch, resume, retry, settings };

    enum class FeatureState { running, paused, disabled, permission, relaunch, retry, configure, consent, configured };

    AppConfig config;
    bool enabled = false;
    bool accessibility = false;
    bool inputMonitoring = false;
    bool gesturesRunning = false;
    bool trackpadRunning = false;
    bool postEvent = true;
    bool needsRelaunch = false;
    // The window manager's screen edge switches desktops, so dragging a window to an edge cannot
    // snap it (the card's warning says so).
    bool edgeSnappingBlocked = false;

    FeatureState state(Feature feature) const;
    FeatureState state(Feature feature, const AIReadinessChecks& checks) const;
    // The localization key of the feature's status.
    std::string stateKey(Feature feature) const;
    std::string stateKey(Feature feature, const AIReadinessChecks& checks) const;
    // The button the list offers.
    Action action() const;

    // The features the list shows: the AI line only while AI is on.
    std::vector<Feature> listedFeatures() const;
    // One line of the list: "✓ " when running, else "• ", then the feature's name, " — " and the
    // state's text; green when running; the AI line is muted in every other state, the others
    // muted while paused or off and orange when something is to be done.
    enum class LineTone { running, muted, warning };
    struct Line {
        Feature feature = Feature::gestures;
        bool running = false;
        std::string nameKey;
        std::string stateKey;
        LineTone tone = LineTone::muted;
        bool operator==(const Line&) const = default;
    };
    Line line(Feature feature, const AIReadinessChecks& checks) const;
    // The line's text from its localized parts.
    static std::string lineText(bool running, const std::string& name, const std::string& state);

    bool operator==(const OnboardingReadinessSnapshot&) const = default;
};

std::string_view toString(OnboardingReadinessSnapshot::Feature feature);
std::optional<OnboardingReadinessSnapshot::Feature> onboardingFeatureFromString(std::string_view raw);
// "onboarding.readiness.feature." + the raw value.
std::string labelKey(OnboardingReadinessSnapshot::Feature feature);
std::string_view titleKey(OnboardingReadinessSnapshot::Action action);
std::string_view toString(OnboardingReadinessSnapshot::FeatureState state);

} // namespace morvane::app

template <>
struct std::hash<morvane::app::OnboardingReadinessSnapshot::Feature> {
    std::size_t operator()(morvane::app::OnboardingReadinessSnapshot::Feature value) const noexcept {
        return std::hash<std::string_view>{}(morvane::app::toString(value));
    }
};
