/*
 * Turns trackpad swipes and pinches into actions. Each entry point names the gesture and a
 * built-in action for it, then hands both to one dispatcher. The dispatcher checks the settings,
 * the held modifier keys and the exclusions for the frontmost application, in that order. A
 * matching rule from the active profiles wins; the built-in action runs only when no rule matches,
 * and window actions among the built-ins get the snap gap as padding.
 */
#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include <cmath>

namespace morvane::app {
namespace {

// Shift, Control, Option and Command; exactly Control and Option must be held.
constexpr platform::EventFlags trackpadModifierMask = 0x1e0000;
// These are the two middle bits of the mask, 0x40000 and 0x80000. Adding Shift, 0x20000, gives
// 0xe0000 after masking, which no longer equals 0xc0000, so the gesture is ignored.
constexpr platform::EventFlags trackpadRequiredModifiers = 0xc0000;

// A built-in gesture binds a system action only where this desktop runs it.
std::optional<ActionModel> systemIfRuns(SystemActionType type) {
    // No built-in action means the gesture does nothing unless a rule matches it.
    if (!SystemCommands::runsOnThisDesktop(type)) return std::nullopt;
    return ActionModel::system(type);
}

// Two and three fingers share the window actions and four fingers have their own set. Other finger
// counts and other directions have no built-in action, though a rule can still match them.
std::optional<ActionModel> builtInSwipe(int fingers, StrokeDirection direction) {
    if (fingers == 2 || fingers == 3) {
        switch (direction.value) {
        case StrokeDirection::up: return ActionModel::window(WindowActionType::maximize);
        case StrokeDirection::down: return ActionModel::window(WindowActionType::minimize);
        case StrokeDirection::left: return ActionModel::window(WindowActionType::leftHalf);
        case StrokeDirection::right: return ActionModel::window(WindowActionType::rightHalf);
        default: return std::nullopt;
        }
    }
    if (fingers == 4) {
        switch (direction.value) {
        case StrokeDirection::up: return systemIfRuns(SystemActionType::missionControl);
        case StrokeDirection::down: return ActionModel::system(SystemActionType::showDesktop);
        case StrokeDirection::left: return ActionModel::window(WindowActionType::prevDisplay);
        case StrokeDirection::right: return ActionModel::window(WindowActionType::nextDisplay);
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

bool AppState::isTrackpadGestureExcluded(const AppStateEngineEnvironment::FrontmostApplication& app) const {
    const auto& general = config.general;
    std::optional<std::string_view> bundle, name, executable;
    if (app.bundleIdentifier) bundle = *app.bundleIdentifier;
    if (app.name) name = *app.name;
    if (app.executableName) executable = *app.executableName;
    // The identifier alone is tried first. Name and executable are brought in only when that gives
    // no policy or an empty one.
    auto policy = general.exclusionPolicy(bundle);
    if (!policy || policy->isEmpty()) policy = general.exclusionPolicy(bundle, name, executable);
    if (!policy || policy->isEmpty()) return false;
    // Having a policy is not enough: it must cover the window and trackpad feature for this
    // application.
    return general.isFeatureIgnored(AppExclusionFeature::windowAndTrackpad, bundle, name, executable);
}

void AppState::dispatchTrackpadGesture(const GestureType& gesture, std::optional<ActionModel> builtIn) {
    if (!isEnabled || !config.general.enableTrackpadGestures) return;
    // With no modifier reader the flags are empty, which never equals the required pair, so no
    // gesture gets through.
    const auto flags = engine_.modifierFlags ? engine_.modifierFlags() : platform::EventFlags{};
    if ((flags & trackpadModifierMask) != trackpadRequiredModifiers) return;
    const auto front = engine_.frontmostApplication ? engine_.frontmostApplication() : std::nullopt;
    if (front && isTrackpadGestureExcluded(*front)) return;
    // Stays empty when the frontmost application is unknown or has no identifier; the resolver
    // then works without one.
    std::optional<std::string_view> bundle;
    if (front && front->bundleIdentifier) bundle = *front->bundleIdentifier;
    // The first enabled rule for the gesture wins, so the resolver's order decides between
    // duplicates. The match ends the search even if no dispatcher is set, and the built-in action
    // does not run as well.
    for (const auto& rule : GestureRuleResolver::activeTrackpadRules(bundle, config.profiles, &config.ai)) {
        if (rule.isEnabled && rule.gestureType == gesture) {
            if (engine_.dispatchAction) engine_.dispatchAction(rule.action);
            return;
        }
    }
    if (!builtIn) return;
    if (const auto* window = std::get_if<ActionModel::Window>(&builtIn->value)) {
        const double gap = config.general.windowSnapGap;
        // The padding is held between 0 and 32: a gap of 40 gives 32 and one of -5 gives 0. NaN or
        // infinity gives 0, and is sorted out first because clamping would pass NaN through.
        const double padding = std::isfinite(gap) ? std::clamp(gap, 0.0, 32.0) : 0.0;
        if (engine_.executeWindowAction) engine_.executeWindowAction(window->type, padding);
    } else if (engine_.dispatchAction) {
        engine_.dispatchAction(*builtIn);
    }
}

void AppState::onTrackpadSwipe(std::int64_t fingers, StrokeDirection direction) {
    FenroLog::debug("Trackpad", "Trackpad " + std::to_string(fingers) + "-finger swipe " + std::string(direction.rawValue()) + " detected");
    // The rule lookup keeps the full 64-bit finger count; only the built-in table takes it as an
    // int.
    dispatchTrackpadGesture(GestureType::trackpadSwipe(fingers, direction), builtInSwipe(static_cast<int>(fingers), direction));
}

void AppState::onTrackpadTwoFingerSwipe(StrokeDirection direction) {
    // Takes the same path as a general swipe with the count fixed at 2, so rules written for
    // two-finger swipes apply here too.
    dispatchTrackpadGesture(GestureType::trackpadSwipe(2, direction), builtInSwipe(2, direction));
}

void AppState::onTrackpadPinch(GestureType::PinchDirection direction) {
    // Pinching out shows the desktop. The other direction has a built-in action only where this
    // desktop runs Mission Control.
    dispatchTrackpadGesture(GestureType::trackpadPinch(direction),
                            direction == GestureType::PinchDirection::pinchOut ? ActionModel::system(SystemActionType::showDesktop)
                                                                               : systemIfRuns(SystemActionType::missionControl));
}

} // namespace morvane::app
