/*
 * Derives from one snapshot of permissions, running flags and configuration what the readiness
 * list shows for a feature and which action to offer. gestureRules holds the order of causes that
 * gestures, snapping and trackpad share, and state adds what is particular to a feature. stateKey
 * and line build on state, while action walks the causes itself. The AI checks are passed in as
 * functions, and the overloads without them use the live ones.
 */
#include "MorvaneApp/AppState/OnboardingReadinessSnapshot.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

namespace morvane::app {

namespace {

using Snapshot = OnboardingReadinessSnapshot;
using State = Snapshot::FeatureState;

// The entries name no enumerator, so their position ties them to Feature; reordering one side
// alone would mix up names and labels.
constexpr RawStringCatalog<Snapshot::Feature, 4> featureCatalog{{{
    {"gestures", "onboarding.readiness.feature.gestures"},
    {"snapping", "onboarding.readiness.feature.snapping"},
    {"ai", "onboarding.readiness.feature.ai"},
    {"trackpad", "onboarding.readiness.feature.trackpad"},
}}};

constexpr RawStringCatalog<Snapshot::Action, 5> actionCatalog{{{
    {"permissions", "onboarding.permission.action"},
    {"relaunch", "onboarding.readiness.relaunch"},
    {"resume", "onboarding.readiness.resume"},
    {"retry", "onboarding.readiness.retry"},
    {"settings", "onboarding.step6.btn_settings"},
}}};

// The display keys are empty because stateKey appends the raw string to a prefix instead. Changing
// a raw string here therefore changes the localization key that is looked up.
constexpr RawStringCatalog<State, 9> stateCatalog{{{
    {"running", ""},
    {"paused", ""},
    {"disabled", ""},
    {"permission", ""},
    {"relaunch", ""},
    {"retry", ""},
    {"configure", ""},
    {"consent", ""},
    {"configured", ""},
}}};

// The first matching cause wins, so with the grants present, gestures stopped and postEvent
// missing, the answer is `retry`, not `relaunch`. Snapshot::action tests the same causes in the
// same order; a change to one alone would make the button disagree with the list.
State gestureRules(const Snapshot& s) {
    if (!s.enabled) return State::paused;
    if (s.needsRelaunch) return State::relaunch;
    if (!s.accessibility || !s.inputMonitoring) return State::permission;
    if (!s.gesturesRunning) return State::retry;
    if (!s.postEvent) return State::relaunch;
    return State::running;
}

bool trimmedEmpty(const std::string& text) { return UnicodeText::trimmed(text).empty(); }

} // namespace

AIReadinessChecks AIReadinessChecks::live() {
    return {.hasRequestURL =
                [](const AIConfig& ai) {
                    const auto endpoint = UnicodeText::trimmed(ai.endpoint);
                    for (std::string_view scheme : {"https://", "http://"}) {
                        if (endpoint.size() > scheme.size() && endpoint.starts_with(scheme)) {
                            const char first = endpoint[scheme.size()];
                            return first != '/' && first != '?' && first != '#';
                        }
                    }
                    return false;
                },
            .hasPreflightProblem = [](const AIConfig& ai) { return AIService::preflightError(ai).has_value(); }};
}

State Snapshot::state(Feature feature) const { return state(feature, AIReadinessChecks::live()); }

// A feature's own switch is tested before the shared rules, so snapping that is turned off reads
// `disabled` even while the program is paused.
State Snapshot::state(Feature feature, const AIReadinessChecks& checks) const {
    switch (feature) {
    case Feature::gestures: return gestureRules(*this);
    case Feature::snapping: {
        if (!config.general.enableWindowSnapping) return State::disabled;
        const auto state = gestureRules(*this);
        // The blocked edge counts only once the shared rules say `running`; a missing permission
        // or a needed relaunch is reported first. The trackpad case works the same way.
        return state == State::running && edgeSnappingBlocked ? State::configure : state;
    }
    case Feature::trackpad: {
        if (!config.general.enableTrackpadGestures) return State::disabled;
        const auto state = gestureRules(*this);
        return state == State::running && !trackpadRunning ? State::retry : state;
    }
    case Feature::ai: {
        const auto& ai = config.ai;
        if (!ai.isEnabled) return State::disabled;
        if (!enabled) return State::paused;
        if (trimmedEmpty(ai.endpoint)) return State::configure;
        // An absent URL check counts as a failure, whereas an absent preflight check further down
        // counts as no problem.
        if (!checks.hasRequestURL || !checks.hasRequestURL(ai)) return State::configure;
        if (trimmedEmpty(ai.modelName)) return State::configure;
        if (ai.credentialIsUnavailable()) return State::configure;
        // Consent is asked for only once the endpoint, model name and credential are in place. The
        // preflight check runs after it, so its problems do not show before the acknowledgement.
        if (!ai.hasAcknowledgedDataTransfer) return State::consent;
        if (checks.hasPreflightProblem && checks.hasPreflightProblem(ai)) return State::configure;
        return State::configured;
    }
    }
    return State::disabled;
}

std::string Snapshot::stateKey(Feature feature) const { return stateKey(feature, AIReadinessChecks::live()); }

std::string Snapshot::stateKey(Feature feature, const AIReadinessChecks& checks) const {
    const auto value = state(feature, checks);
    // For AI, being switched off and being incompletely set up share one "optional" text. Its
    // other states keep their own keys, so `consent` gives "onboarding.readiness.state.consent".
    if (feature == Feature::ai && (value == State::disabled || value == State::configure)) {
        return "onboarding.readiness.state.optional_unconfigured";
    }
    return "onboarding.readiness.state." + std::string(toString(value));
}

// Gives the single most pressing action. Neither the AI state nor a blocked screen edge affects
// it, so `settings` can be returned while a line still reads `configure`.
Snapshot::Action Snapshot::action() const {
    if (!enabled) return Action::resume;
    if (needsRelaunch) return Action::relaunch;
    if (!accessibility || !inputMonitoring) return Action::permissions;
    if (!gesturesRunning) return Action::retry;
    if (!postEvent) return Action::relaunch;
    if (config.general.enableTrackpadGestures && !trackpadRunning) return Action::retry;
    return Action::settings;
}

std::vector<Snapshot::Feature> Snapshot::listedFeatures() const {
    if (config.ai.isEnabled) return {Feature::gestures, Feature::snapping, Feature::ai, Feature::trackpad};
    return {Feature::gestures, Feature::snapping, Feature::trackpad};
}

Snapshot::Line Snapshot::line(Feature feature, const AIReadinessChecks& checks) const {
    Line l;
    l.feature = feature;
    // The checks run here and again inside stateKey, so they must give the same answer both times,
    // or the tone and the text would describe different states.
    const auto value = state(feature, checks);
    l.running = value == State::running;
    l.nameKey = labelKey(feature);
    l.stateKey = stateKey(feature, checks);
    if (l.running) l.tone = LineTone::running;
    else if (feature == Feature::ai || value == State::paused || value == State::disabled) l.tone = LineTone::muted;
    else l.tone = LineTone::warning;
    return l;
}

// The name "Gestures" with the state "On" gives "✓ Gestures — On" when running, and starts with
// "•" otherwise.
std::string Snapshot::lineText(bool running, const std::string& name, const std::string& state) {
    return std::string(running ? "\u2713 " : "\u2022 ") + name + " \u2014 " + state;
}

std::string_view toString(Snapshot::Feature feature) { return featureCatalog.raw(feature); }
std::optional<Snapshot::Feature> onboardingFeatureFromString(std::string_view raw) { return featureCatalog.parse(raw); }
std::string labelKey(Snapshot::Feature feature) { return std::string(featureCatalog.displayKey(feature)); }
std::string_view titleKey(Snapshot::Action action) { return actionCatalog.displayKey(action); }
std::string_view toString(Snapshot::FeatureState state) { return stateCatalog.raw(state); }

} // namespace morvane::app
