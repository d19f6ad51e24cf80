#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// The AI client's synchronous checks the AI line of the readiness list asks.
struct AIReadinessChecks {
    // Whether the settings give a request address.
    std::function<bool(const AIConfig&)> hasRequestURL;
    // Whether the client's preflight finds a problem.
    std::function<bool(const AIConfig&)> hasPreflightProblem;
    // An http or https address with a host; no preflight problem of its own.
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

    FeatureState state(Feature feature) const;
    FeatureState state(Feature feature, const AIReadinessChecks& checks) const;
    // The localization key of the feature's status.
    std::string stateKey(Feature feature) const;
    std::string stateKey(Feature feature, const AIReadinessChecks& checks) const;
    // The button the list offers.
    Action action() const;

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
