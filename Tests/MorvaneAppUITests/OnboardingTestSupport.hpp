#pragma once

#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app::testing {

// The walkthrough's surroundings on a machine that granted every permission and needs no relaunch,
// at a fixed moment, its answers kept in `defaults`; a test sets whatever else it looks at.
inline OnboardingWindowController::Environment grantedOnboardingEnvironment(platform::UserDefaults& defaults) {
    OnboardingWindowController::Environment env;
    env.defaults = &defaults;
    env.now = [] { return 1'800'000'000.0; };
    env.inputSide = [] {
        OnboardingFlow::InputSide s;
        s.hasAppState = true;
        s.accessibilityGranted = s.postEventGranted = s.inputMonitoringGranted = true;
        return s;
    };
    env.relaunchNeeded = [] { return false; };
    return env;
}

} // namespace morvane::app::testing
