#pragma once

#include "MorvaneCore/Windows/FocusActivation.hpp"
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"
#include "MorvaneCore/Windows/FocusRecoveryValues.hpp"

#include <functional>

namespace morvane {

// The live steps that bring a recovery target forward, each behind the same activation gate.
namespace FocusRecoveryActivationSteps {

// The gate: not a test process, accessibility granted, still wanted, no button or key held, the
// target still the topmost visible window of its live process, and either the target already in
// front or the application that was in front still in front with no window on screen.
bool permits(const FocusRecoveryTarget& target, const FocusRecoveryContext& context, const std::function<bool()>& stillWanted,
             const FocusHostRules& rules);
// No mouse button (0...31) and no key (0...127) held.
bool isInputIdle();
// Resolves the target window exactly and raises it: "AXRaise", then "AXMain", then the
// application's "AXFocusedWindow", stopping at the first that does not succeed.
void exactRaise(const FocusRecoveryTarget& target, const FocusRecoveryContext& context, const std::function<bool()>& isCurrent,
                const std::function<bool()>& stillWanted, double deadline, const FocusHostRules& rules);

FocusActivationEnvironment environment(const FocusRecoveryTarget& target, const FocusRecoveryContext& context,
                                       std::function<bool()> stillWanted, double deadline, const FocusHostRules& rules);

// One verified activation of the target, started on the calling thread; the handle cancels it.
WindowFocusTimer activate(const FocusRecoveryTarget& target, double deadline, const FocusRecoveryContext& context,
                          std::function<bool()> stillWanted, std::function<void(bool)> completion,
                          const FocusHostRules& rules = FocusHostRules::live());

} // namespace FocusRecoveryActivationSteps

} // namespace morvane
