#pragma once

#include "MorvaneCore/Input/InputDeliveryTarget.hpp"
#include "Platform/InputEvent.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// The live side of input delivery: target capture, click replay and action delivery over the
// installed platform.
namespace InputDeliveryNative {

// now: monotonicNowSeconds; capture: the capture below; main: performOnMainRunLoop; handBack: the
// click hand-back thread; submit: the click replay or the action delivery, by payload.
InputDeliveryEnvironment environment();

// The front process, the window under the point and its owner, and the checks that tell later
// whether they are still current. Runs on the calling thread (usually the tap thread) and reads
// only snapshots.
std::optional<InputDeliveryTarget> capture(std::optional<platform::Point> point);
// The bare desktop at the point: no application with a window open is in front (none is named,
// or the one still named closed its last window or quit) and no window but this program's own is
// under the point. The target's `front` stands for this process; it stays current while no
// application window comes to the front.
// Runs on the calling thread and reads only snapshots.
std::optional<InputDeliveryTarget> captureDesktop(platform::Point point);
// A fresh target for the same window at another of its points.
std::optional<InputDeliveryTarget> retarget(const InputDeliveryTarget& target);

struct ProcessDescription {
    std::optional<std::string> bundleId;
    std::optional<std::string> processName;
    std::optional<std::string> executableName;
    bool operator==(const ProcessDescription&) const = default;
};
// The process under a point (the dock when the point is over the dock).
std::optional<ProcessDescription> hoveredProcess(platform::Point point);

// The executors behind `submit` (exposed for tests): a click's on the hand-back thread, an
// action's on the main thread.
void submitClick(const InputDeliveryPayload::Click& click, std::optional<platform::ProcessID> pid,
                 const ActionRequestPtr& request, InputDeliveryEnvironment::Completion completion);
void submitAction(const InputDeliveryPayload::Action& action, std::optional<platform::ProcessID> pid,
                  const ActionRequestPtr& request, InputDeliveryEnvironment::Completion completion);
// An action refused before it ran, said as a run one's failure is: the delivery log's line and
// the failure toast. Main thread.
void reportRefusal(const ActionModel& action, const ActionExecutionResult& result);

// A click with given modifier flags (the command-click of window-anywhere and other synthesised
// clicks), main thread. It runs only under the delivery epoch: `epoch` when given (the target's
// listener), else the epoch running at the call; nothing is posted after a stop or restart.
// Returns whether the job was handed to the replay queue (which drops it, with a warning, when
// full).
bool replayModifiedClick(std::uint32_t button, platform::Point point, platform::EventFlags flags, std::int64_t clickState,
                         std::optional<UUID> epoch = std::nullopt);

// The hand-back thread posts each replayed pair itself, down then up after the release delay, so
// neither waits for the main thread. Tests wait on it.
void drainClickPosterForTesting();

// For a process about to stop, any thread: the hand-back under way finishes at once (its release
// goes out now rather than after its hold) and those still to come are given up until
// `resumeHandBacks`, so that no button of ours stays down while the process is stopped.
// `settled` runs on the hand-back thread once its release is out.
void settleHandBacksForStop(std::function<void()> settled);
void resumeHandBacks();
// The same for a process about to end, for good: waits at most `bound` for the release to be out;
// false when it was not by then.
bool settleHandBacksForExit(std::chrono::milliseconds bound);

// An action's result as the delivery log writes it: "failed(<message>)" and the like, the message
// in English, and only its length for an action that carries the user's own text (a script's
// output may hold anything).
std::string loggedResult(const ActionExecutionResult& result, const ActionModel& action);

} // namespace InputDeliveryNative

} // namespace morvane
