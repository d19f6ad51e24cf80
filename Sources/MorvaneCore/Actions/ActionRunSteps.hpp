#pragma once

#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Actions/ActionExecutionEnvironment.hpp"
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The steps every action run is made of, shared by the dispatcher's main-thread executor and the
// work items it enqueues on the background queues.
namespace ActionRunSteps {

using Environment = std::shared_ptr<const ActionExecutionEnvironment>;
using Operation = std::function<ActionExecutionResult(const ActionPermitPtr& permit)>;

// The localized "target changed" failure.
ActionExecutionResult targetChanged();
// EngineFailureTexts::keyNotPosted: a chord or text that was not posted.
ActionExecutionResult keyNotPosted();

// No expected process, or one that is (a relative of) the frontmost process.
bool targetPasses(const ActionExecutionEnvironment& io, std::optional<platform::ProcessID> expectedPID);
// The request's cancellation, else the target check when `checkTarget` is set.
std::optional<ActionExecutionResult> precheck(const ActionExecutionEnvironment& io, const ActionRequestPtr& request,
                                              std::optional<platform::ProcessID> expectedPID, bool checkTarget);
// The one claim of a run. When it fails the completion gets the request's cancellation, or
// `cancelled` when the request is held by another run, so no submitter waits for ever.
ActionPermitPtr claimOrComplete(const ActionRequestPtr& request, const ActionCompletionPtr& completion);
// A later cancellation of the request replaces the result at hand.
ActionExecutionResult overridden(const ActionPermitPtr& permit, ActionExecutionResult result);

// Claim, re-check and run `operation`, on the queue this is called on.
void runClaimed(const Environment& io, const ActionRequestPtr& request, const ActionCompletionPtr& completion,
                std::optional<platform::ProcessID> expectedPID, const Operation& operation);
// Command-W aimed at a point or window: close the window there, or focus it and type the chord.
void runCommandW(const Environment& io, const ActionRequestPtr& request, const ActionCompletionPtr& completion,
                 std::optional<platform::ProcessID> expectedPID, const std::vector<platform::Point>& points,
                 const platform::Rect& rect, const std::vector<KeyModifier>& modifiers);

// The first point, else the centre of a non-empty rectangle.
std::optional<platform::Point> gesturePoint(const std::vector<platform::Point>& points, const platform::Rect& rect);

// completed for status 0; else the launch error, or the status with the trimmed output.
ActionExecutionResult shellResult(const ShellRunResult& run);

} // namespace ActionRunSteps

} // namespace morvane
