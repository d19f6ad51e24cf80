#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/MenuBarCommandAction.hpp"
#include "Platform/Identifiers.hpp"

#include <optional>

namespace morvane {

namespace MenuBarCommandExecutor {

// Finds the command in the target's live menu bar by its path and presses it, beginning the permit
// before pressing. Menu walking arrives with the menu-command service; until then it fails
// without effect.
ActionExecutionResult execute(const MenuBarCommandAction& command, std::optional<platform::ProcessID> expectedPID,
                              const ActionPermitPtr& permit);

} // namespace MenuBarCommandExecutor

} // namespace morvane
