#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/UIElementAction.hpp"
#include "Platform/Identifiers.hpp"

#include <optional>

namespace morvane {

namespace UIElementInspector {

// Finds the recorded element in the target application and presses it, beginning the permit
// before pressing. Element lookup arrives with the inspection service; until then it fails
// without effect.
ActionExecutionResult executePress(const UIElementAction& element, std::optional<platform::ProcessID> expectedPID,
                                   const ActionPermitPtr& permit);

} // namespace UIElementInspector

} // namespace morvane
