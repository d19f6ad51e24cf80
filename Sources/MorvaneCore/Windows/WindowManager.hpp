#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <functional>
#include <optional>

namespace morvane {

// The window operations (snapping, closing, full screen...).
class WindowManager {
public:
    using Completion = std::function<void(const ActionExecutionResult&)>;

    static WindowManager& shared();

    // Runs the operation on the target's window at `point` (or the frontmost window), beginning
    // the permit before a window changes, and calls `completion` exactly once. The operations
    // arrive with the window service; until then each fails without effect.
    void execute(WindowActionType action, std::optional<platform::Point> point, double padding,
                 std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit, Completion completion);
};

} // namespace morvane
