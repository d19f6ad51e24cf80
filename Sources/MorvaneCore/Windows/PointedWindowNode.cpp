/*
 * Resolves a screen point, or the frontmost application when no point is given, to one
 * accessibility element and checks it again just before returning it. Screens, windows and
 * applications are read through the lookup environment, while the mutation control is asked
 * between those calls whether the work may go on. With a point, the window server's row there
 * becomes the hint, and the search goes from the hit test to the window number, then to one retry
 * after waking the application's accessibility, then to a sibling window. Found leads to
 * verification and Absent ends the search, while a failure lets the next step try.
 */
#include "MorvaneCore/Windows/PointedWindowNode.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"

#include <fmt/format.h>

#include <cmath>
#include <set>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using Result = PointedWindowResult;

constexpr std::string_view category = "WindowAction";

std::string describe(const platform::Rect& r) {
    return fmt::format("(({}, {}), ({}, {}))", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// A failure already recorded by the control wins over the general text, so the caller learns the
// real cause. This one stands for an element that could not be read, changeFailure for one that no
// longer matches.
Result lookupFailure(const WindowMutationControl& control) {
    return Result::failed(control.failure().value_or(ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"))));
}
Result changeFailure(const WindowMutationControl& control) {
    return Result::failed(control.failure().value_or(ActionExecutionResult::failed(windowOutcomeText("action.element.changed"))));
}
Result refusal(const WindowMutationControl& control) { return Result::failed(control.refusalOutcome()); }

// Compares whole results, so a failure counts as a permission failure when it equals the one built
// from this text. The search uses it to stop early, because neither a retry nor a sibling search
// helps without permission.
bool isPermissionFailure(const Result& result) {
    const auto* failed = std::get_if<Result::Failed>(&result.value);
    return failed && failed->result == ActionExecutionResult::failed(windowOutcomeText("action.element.permission"));
}

// A missing frame contains nothing. The 2 point margin lets a point just outside the edge count,
// and the same margin is used for the window server's frames, so both sides judge an edge point
// alike.
bool containsPoint(const std::optional<platform::Rect>& frame, platform::Point point) {
    return frame && frame->grown(2).contains(point);
}

// Last gate for an element found from a point: first the element is compared with the hint, then
// the hint with a second window server read. A rejection here is final, as the caller returns it
// without trying the remaining steps.
Result verify(const AccessibilityElement& window, const WindowServerWindow& hint, platform::Point point, bool viaSibling,
              const WindowLookupEnvironment& env, WindowMutationControl& control) {
    if (!control.isStillValid()) return refusal(control);
    const auto node = env.read(window);
    if (!node || !control.isStillValid()) return lookupFailure(control);
    if (node->failure) return Result::failed(*node->failure);
    // A sibling carries another window number by definition, since reconcileSiblingWindow skips
    // the hint's own, so it is identified by process and nearly equal frame. Otherwise the window
    // number must match exactly.
    const bool identity = viaSibling ? (node->frame && node->pid == hint.pid && framesNearlyEqual(*node->frame, hint.frame))
                                     : node->id == hint.id;
    const bool contains = containsPoint(node->frame, point);
    if (!(node->pid == hint.pid && identity && WindowLookupNode::isStandardUsable(node, true, viaSibling, 0) && contains)) {
        FenroLog::debug(category, fmt::format("· final verify rejected viaSibling={} nodeID={} hintID={} nodePID={} hintPID={} "
                                              "identity={} contains={} frame={}",
                                              viaSibling, node->id.value_or(0), hint.id, node->pid.value_or(0), hint.pid, identity,
                                              contains, node->frame ? describe(*node->frame) : "nil"));
        return Result::failed(ActionExecutionResult::failed(windowOutcomeText("action.element.changed")));
    }
    // The accessibility reads take time in which windows can move or close, so the window server
    // is asked again what lies under the point. The process must be the same and the window still
    // on screen.
    const auto fresh = env.hint(point);
    bool accepted = fresh && fresh->pid == hint.pid && fresh->onScreen;
    // A different window number on top is tolerated just for a sibling, and then only at nearly
    // the same frame. For example, hint 40 resolved through sibling 41 passes if the second read
    // reports 41 at the hint's place, but a directly found window 40 is rejected.
    if (accepted && fresh->id != hint.id) accepted = viaSibling && framesNearlyEqual(fresh->frame, hint.frame);
    if (accepted) accepted = isValidWindowFrame(fresh->frame) && fresh->frame.grown(2).contains(point) && control.isStillValid();
    if (accepted) return Result::found(window);
    FenroLog::debug(category, fmt::format("· hint recheck rejected viaSibling={} hint={} pid={} fresh={}", viaSibling, hint.id, hint.pid,
                                          fresh ? fmt::format("id={} pid={} frame={}", fresh->id, fresh->pid, describe(fresh->frame))
                                                : std::string("nil")));
    return changeFailure(control);
}

// Without a point there is no window server hint to compare with, so stability is proved by
// reading twice: the frontmost application and its focused window must be the same before and
// after the checks.
Result withoutPoint(bool applicationTarget, const WindowLookupEnvironment& env, WindowMutationControl& control) {
    const auto element = env.frontmost ? env.frontmost() : std::nullopt;
    if (!element) return Result::absent();
    const auto owner = env.owner(*element);
    // This application itself being frontmost is an ordinary case and counts as nothing to act on,
    // not as a failure.
    if (!owner || *owner <= 0 || *owner == env.ownPID) return Result::absent();
    if (!control.isStillValid()) return refusal(control);
    if (applicationTarget) {
        const auto node = env.read(*element);
        if (!node || !control.isStillValid() || node->pid != owner || node->role != "AXApplication") return lookupFailure(control);
        if (node->failure) return Result::failed(*node->failure);
        // Asks for the frontmost application again, because the user may have switched while the
        // node was being read.
        if (env.frontmost() == element && control.isStillValid()) return Result::found(*element);
        return changeFailure(control);
    }
    // Reads the focused window and maps the possible answers. No focused window means Absent on
    // the first read, but on the second read it means the window seen before has gone, which is a
    // change failure.
    const auto focusedRead = [&](bool second) -> std::expected<AccessibilityElement, Result> {
        const auto focused = env.focused(*element);
        if (!control.isStillValid()) return std::unexpected(refusal(control));
        if (const auto code = focused.failedCode()) return std::unexpected(Result::failed(axElementFailureText(*code)));
        if (focused.isMissing())
            return std::unexpected(second ? Result::failed(ActionExecutionResult::failed(windowOutcomeText("action.element.changed")))
                                          : Result::absent());
        if (focused.isUnsupported())
            return std::unexpected(Result::failed(ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"))));
        return *focused.get();
    };
    const auto first = focusedRead(false);
    if (!first) return first.error();
    const auto node = env.read(*first);
    if (!node || !control.isStillValid()) return lookupFailure(control);
    if (node->failure) return Result::failed(*node->failure);
    // The focused window must belong to the frontmost application, be usable as a standard window,
    // and that application must still be in front. Any mismatch is reported as a change.
    if (node->pid != owner || !WindowLookupNode::isStandardUsable(node, true, false, 0) || env.frontmost() != element ||
        !control.isStillValid())
        return changeFailure(control);
    const auto second = focusedRead(true);
    if (!second) return second.error();
    if (*second == *first) return Result::found(*first);
    return Result::failed(ActionExecutionResult::failed(windowOutcomeText("action.element.changed")));
}

} // namespace

// Tries the element under the point first and climbs from it to its window. That result counts
// only if number, process, usability and frame all agree with the hint; otherwise the
// application's windows are searched by number.
Result resolveHitWindow(const WindowLookupEnvironment& env, const WindowServerWindow& hint, const WindowMutationControlPtr& control,
                        const AccessibilityElement& application, platform::Point point) {
    const auto hit = env.hit(point);
    // With the accessibility interface disabled the search by number could not answer either, so
    // this error ends the step at once. Other hit test errors fall through to that search.
    if (hit.failedCode() == platform::AccessibilityError::apiDisabled)
        return Result::failed(axElementFailureText(platform::AccessibilityError::apiDisabled));
    // The hit may land on another process, such as an overlay above the hinted window; such an
    // element is ignored.
    if (const auto* element = hit.get(); element && env.owner(*element) == hint.pid) {
        if (const auto window = AccessibilityWindowHelper::findWindowElementWalk(*element, env, control, 36)) {
            const auto node = env.read(*window);
            if (node && node->id == hint.id && node->pid == hint.pid && WindowLookupNode::isStandardUsable(node, true, false, 0) &&
                containsPoint(node->frame, point))
                return Result::found(*window);
        }
    }
    return WindowLookup::findWindowElement(hint.id, application, env, control, true, false, 0);
}

// Reads through the whole window list even after a match, because a second match makes the answer
// ambiguous and gives none. A control that runs out on the way also gives none.
std::optional<AccessibilityElement> reconcileSiblingWindow(const WindowServerWindow& hint, const AccessibilityElement& application,
                                                           const WindowLookupEnvironment& env, const WindowMutationControlPtr& control) {
    if (!control->isStillValid()) return std::nullopt;
    const auto list = env.windows(application);
    const auto* windows = list.get();
    if (!windows || windows->size() > maxAcceptedElementArray) return std::nullopt;
    std::optional<AccessibilityElement> match;
    for (const auto& window : *windows) {
        if (!control->isStillValid()) return std::nullopt;
        const auto node = env.read(window);
        // The hint's own number is skipped because the direct search has already failed for it. A
        // window without a number, or with number 0, cannot be told apart from others and is
        // skipped too.
        if (!node || node->failure || node->pid != hint.pid || !node->id || *node->id == 0 || *node->id == hint.id) continue;
        if (!node->frame || !isValidWindowFrame(*node->frame) || !framesNearlyEqual(*node->frame, hint.frame)) continue;
        const auto& role = node->role;
        if (!(role == "AXWindow" || role == "AXDialog" || role == "AXSheet" || role == "AXSystemDialog")) continue;
        // A subrole whose read failed rules the window out, while one that is simply not there
        // lets it pass. The minimized state below is treated the same way.
        if (node->subrole.failedCode() || (node->subrole.get() && *node->subrole.get() == "AXDesktop")) continue;
        if (node->minimized.failedCode() || (node->minimized.get() && *node->minimized.get())) continue;
        if (match) return std::nullopt; // ambiguous
        match = window;
    }
    return match;
}

Result resolvePointedWindowNode(std::optional<platform::Point> point, bool applicationTarget, const WindowLookupEnvironment& env,
                                const WindowMutationControlPtr& controlPtr) {
    WindowMutationControl& control = *controlPtr;
    if (!control.isStillValid()) return refusal(control);
    if (!point) return withoutPoint(applicationTarget, env, control);
    const platform::Point p = *point;
    // A NaN or infinite coordinate cannot be placed on a screen, and comparisons with NaN would
    // give misleading answers, so it is refused before the window server is asked.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return Result::failed(ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
    const auto hint = env.hint(p);
    // These cases mean that nothing suitable is under the point: no window, an unusable row, or
    // one of this application's own windows. They give Absent, so the caller need not report an
    // error.
    if (!hint || hint->id == 0 || hint->pid <= 0 || !hint->onScreen || hint->pid == env.ownPID || !isValidWindowFrame(hint->frame) ||
        !hint->frame.grown(2).contains(p))
        return Result::absent();
    if (!control.isStillValid()) return lookupFailure(control);
    const auto application = env.application(hint->pid);
    // Asks the element for its owner to make sure that it belongs to the hinted process before
    // anything is read through it.
    if (!application || env.owner(*application) != hint->pid) return lookupFailure(control);

    if (applicationTarget) {
        const auto node = env.read(*application);
        if (!node || !control.isStillValid() || node->pid != hint->pid || node->role != "AXApplication") return lookupFailure(control);
        if (node->failure) return Result::failed(*node->failure);
        // For an application target the second hint must show the same window number, with no
        // sibling exception: the window under the point is what chose the application.
        const auto fresh = env.hint(p);
        if (fresh && fresh->id == hint->id && fresh->pid == hint->pid && fresh->onScreen && isValidWindowFrame(fresh->frame) &&
            fresh->frame.grown(2).contains(p) && control.isStillValid())
            return Result::found(*application);
        return changeFailure(control);
    }

    Result r = resolveHitWindow(env, *hint, controlPtr, *application, p);
    if (const auto* found = std::get_if<Result::Found>(&r.value)) return verify(found->value, *hint, p, false, env, control);
    if (std::holds_alternative<Result::Absent>(r.value)) return r;
    if (control.isStillValid()) {
        if (isPermissionFailure(r)) return r;
        // Some applications answer accessibility questions only after being woken. If the wake-up
        // reports success the same search runs once more; otherwise the first failure is kept and
        // the sibling step follows.
        if (env.awakenAccessibility && env.awakenAccessibility(hint->pid) && control.isStillValid()) {
            r = resolveHitWindow(env, *hint, controlPtr, *application, p);
            if (const auto* found = std::get_if<Result::Found>(&r.value)) return verify(found->value, *hint, p, false, env, control);
            if (std::holds_alternative<Result::Absent>(r.value)) return r;
        }
    }
    // Checked again because the retry may have replaced the earlier failure with a permission
    // failure.
    if (isPermissionFailure(r)) return r;
    if (control.isStillValid()) {
        const auto* failed = std::get_if<Result::Failed>(&r.value);
        const std::string prior = failed && failed->result.errorMessage() ? *failed->result.errorMessage() : "";
        // Last resort for a window whose number the accessibility side does not offer. The sibling
        // still goes through verify, which compares it by frame instead of number.
        if (const auto sibling = reconcileSiblingWindow(*hint, *application, env, controlPtr)) {
            FenroLog::debug(category, fmt::format("· sibling reconciled hint={} pid={} frame={} priorReason={}", hint->id, hint->pid,
                                                  describe(hint->frame), prior));
            return verify(*sibling, *hint, p, true, env, control);
        }
        FenroLog::debug(category, fmt::format("· sibling miss hint={} pid={} frame={} priorReason={}", hint->id, hint->pid,
                                              describe(hint->frame), prior));
    }
    // Returns the failure of the last direct search, as a sibling miss adds no better reason.
    return r;
}

Result resolvePointedWindowNodeGuarded(std::optional<platform::Point> point, bool applicationTarget, const WindowLookupEnvironment& env,
                                       WindowMutationControlPtr control) {
    if (!control) control = WindowMutationControl::standalone();
    Result result = resolvePointedWindowNode(point, applicationTarget, env, control);
    // Looks at the control after the work, so even a found element is withheld once the control
    // has run out and the caller cannot act on it late.
    if (control->isStillValid()) return result;
    return Result::failed(control->refusalOutcome());
}

// Absent and failed both become none here, so a caller that needs the reason must use the guarded
// function. The ignored windows are handed to the live environment, and the null control makes the
// guarded function create a stand-alone one.
std::optional<AccessibilityElement> resolvePointedWindowNode(platform::Point point, const std::vector<std::uint32_t>& ignoredWindows) {
    const auto env = WindowLookupEnvironment::live(std::set<platform::WindowID>(ignoredWindows.begin(), ignoredWindows.end()));
    const auto result = resolvePointedWindowNodeGuarded(point, false, env, nullptr);
    if (const auto* found = std::get_if<PointedWindowResult::Found>(&result.value)) return found->value;
    return std::nullopt;
}

} // namespace morvane
