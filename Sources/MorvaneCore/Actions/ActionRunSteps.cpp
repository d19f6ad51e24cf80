/*
 * Holds the steps shared by action runs: checking for cancellation and the target process,
 * claiming the request, performing the operation and reporting a result. A run claims first and
 * then checks again, since the request or the frontmost process may have changed in the meantime.
 * The paths that end early complete the completion themselves, so callers just return. Shell
 * results are turned into action results separately, without touching the request.
 */
#include "MorvaneCore/Actions/ActionRunSteps.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

namespace morvane::ActionRunSteps {

using Result = ActionExecutionResult;

Result targetChanged() { return Result::failed(L10n::tr("action.target.changed")); }

Result keyNotPosted() { return Result::failed(std::string(EngineFailureTexts::keyNotPosted)); }

// No expected process means no restriction. Otherwise an unknown or non-positive frontmost ID
// fails, and a different process passes if ProcessRelationship links it to the expected one.
bool targetPasses(const ActionExecutionEnvironment& io, std::optional<platform::ProcessID> expectedPID) {
    if (!expectedPID) return true;
    if (*expectedPID <= 0) return false;
    const auto front = io.frontmostPID();
    if (!front || *front <= 0) return false;
    return *front == *expectedPID || ProcessRelationship::isRelated(*expectedPID, *front);
}

// Cancellation is tested before the target, so a withdrawn request reports its own result even
// when the target has changed too. An empty return means the run may go on.
std::optional<Result> precheck(const ActionExecutionEnvironment& io, const ActionRequestPtr& request,
                               std::optional<platform::ProcessID> expectedPID, bool checkTarget) {
    if (auto cancelled = request->cancellationResult()) return cancelled;
    if (checkTarget && !targetPasses(io, expectedPID)) return targetChanged();
    return std::nullopt;
}

// On a null return the completion has already been called, so the caller must not complete it
// again. The fallback covers a refused claim that left no cancellation result.
ActionPermitPtr claimOrComplete(const ActionRequestPtr& request, const ActionCompletionPtr& completion) {
    if (auto permit = request->claim()) return permit;
    completion->complete(request->cancellationResult().value_or(Result::cancelled()));
    return nullptr;
}

// A cancellation recorded while the operation ran replaces the operation's own result.
Result overridden(const ActionPermitPtr& permit, Result result) {
    if (auto cancelled = permit->request()->cancellationResult()) return *cancelled;
    return result;
}

void runClaimed(const Environment& io, const ActionRequestPtr& request, const ActionCompletionPtr& completion,
                std::optional<platform::ProcessID> expectedPID, const Operation& operation) {
    const ActionPermitPtr permit = claimOrComplete(request, completion);
    if (!permit) return;
    if (auto outcome = precheck(*io, request, expectedPID, true)) {
        completion->complete(*outcome);
        return;
    }
    completion->complete(overridden(permit, operation(permit)));
}

// The first gesture point wins over the rectangle, whose centre is the fallback: origin (10, 20)
// with size 100 by 40 gives (60, 40).
std::optional<platform::Point> gesturePoint(const std::vector<platform::Point>& points, const platform::Rect& rect) {
    if (!points.empty()) return points.front();
    if (!rect.isEmpty()) return platform::Point{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
    return std::nullopt;
}

void runCommandW(const Environment& io, const ActionRequestPtr& request, const ActionCompletionPtr& completion,
                 std::optional<platform::ProcessID> expectedPID, const std::vector<platform::Point>& points,
                 const platform::Rect& rect, const std::vector<KeyModifier>& modifiers) {
    if (auto outcome = precheck(*io, request, expectedPID, true)) {
        completion->complete(*outcome);
        return;
    }
    // Decided before the claim and kept, so both later branches act on one answer. Without a
    // gesture point there is no redirect, which also makes points.front() valid below.
    const bool redirect = !points.empty() && io->shouldRedirectCmdWToWindowClose(points.front(), expectedPID);
    const ActionPermitPtr permit = claimOrComplete(request, completion);
    if (!permit) return;
    if (auto outcome = precheck(*io, request, expectedPID, true)) {
        completion->complete(*outcome);
        return;
    }
    if (redirect) {
        // The result arrives through the callback, which keeps its own copies of the permit and
        // completion and checks for cancellation at that moment.
        io->window(WindowActionType::closeWindow, points.front(), expectedPID, permit,
                   [permit, completion](const Result& result) { completion->complete(overridden(permit, result)); });
        return;
    }
    (void)io->focusHoveredWindowForTabClose(gesturePoint(points, rect), expectedPID, request->expectedWindowID);
    // Focusing a window may change the frontmost process, so the target is checked once more
    // before the key is posted.
    if (auto outcome = precheck(*io, request, expectedPID, true)) {
        completion->complete(*outcome);
        return;
    }
    const bool posted = io->key(VirtualKeyCode::w, modifiers, expectedPID, permit);
    completion->complete(overridden(permit, posted ? Result::submitted() : keyNotPosted()));
}

namespace {
// What a failure message shows of a script's output: it reaches a notification, so a few hundred
// characters, never the whole capture.
std::string shortenedOutput(const std::string& output) {
    constexpr std::size_t maxCodePoints = 300;
    std::size_t i = 0, count = 0;
    while (i < output.size() && count < maxCodePoints) {
        const auto lead = static_cast<unsigned char>(output[i]);
        // The lead byte gives the length of a UTF-8 sequence, so the cut falls between code
        // points: é starts with 0xC3 and advances two bytes. 300 ASCII characters come back whole;
        // 301 are cut to 300 plus the ellipsis.
        i += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++count;
    }
    if (i >= output.size()) return output;
    return output.substr(0, i) + "…";
}
} // namespace

Result shellResult(const ShellRunResult& run) {
    // Tested before launchError because a timed-out run may carry its message in that field, which
    // would otherwise be reported as a script that never started.
    if (run.timedOut) {
        const std::string output = UnicodeText::trimmed(run.output);
        return Result::failed(run.launchError.value_or("") + (output.empty() ? "" : ": " + shortenedOutput(output)));
    }
    if (run.launchError) return Result::failed(EngineFailureTexts::scriptNotStarted(*run.launchError));
    if (run.status == 0) return Result::completed();
    // Trimming first makes output of blanks alone count as empty, so the message falls back to the
    // exit status.
    const std::string trimmed = UnicodeText::trimmed(run.output);
    if (!trimmed.empty()) return Result::failed(EngineFailureTexts::scriptFailed(run.status, shortenedOutput(trimmed)));
    return Result::failed(EngineFailureTexts::scriptExitStatus(run.status));
}

} // namespace morvane::ActionRunSteps
