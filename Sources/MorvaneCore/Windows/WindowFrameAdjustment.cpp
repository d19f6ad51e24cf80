/*
 * Moves and sizes a window to a target frame through accessibility writes, and believes only the
 * frame it reads back. The apply function checks the control, reads the mode and current frame,
 * settles whether the size can change, and then runs up to five writes: shrink, move, resize, and
 * a second move and resize if needed. Each write is followed by a wait-and-read loop that updates
 * the running frame, from which the next step is decided. The control is tested again around calls
 * that may take time, so a lapsed request stops between steps.
 */
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"

#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace morvane {

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

// Also the size tolerance of the shrink step, and the least size tolerance used anywhere else.
constexpr double originTolerance = 6;
constexpr double settleEnhancedOff = 0.05;
constexpr double settleEnhancedOn = 0.4;

bool within(double a, double b, double d) { return std::abs(a - b) <= d; }

// Much tighter than the match tolerances: it tells whether a window is still moving between two
// reads, not whether it reached its goal.
bool nearlySame(const Rect& a, const Rect& b) {
    return within(a.minX(), b.minX(), 0.5) && within(a.minY(), b.minY(), 0.5) && within(a.size.width, b.size.width, 0.5) &&
           within(a.size.height, b.size.height, 0.5);
}

// One adjustment's running values.
struct Run {
    // Both references are borrowed from the caller of the adjustment, so a run must not outlive
    // that call.
    const WindowFrameEnvironment& env;
    WindowMutationControl& control;
    // May differ from the requested frame: a window of fixed size gets a target of its own size
    // instead.
    Rect target;
    double tolerance = 6;
    // Counts writes that returned success, whether or not the window then took the frame.
    int acceptedWrites = 0;
    double settleTime = settleEnhancedOff;
    int extraRounds = 2;
    Rect current;
};

// After the first accepted write the window may already have changed, so a later failure or cancel
// is reported as indeterminate, with the original message appended. Before that the result passes
// through untouched.
ActionExecutionResult partial(const Run& run, const ActionExecutionResult& result) {
    if (run.acceptedWrites == 0) return result;
    std::string text = windowOutcomeText("action.window.frame_partial");
    if (const auto message = result.errorMessage()) text += " " + *message;
    return ActionExecutionResult::indeterminate(std::move(text));
}

// The Read stage: the frame, or why there is none.
std::variant<Rect, ActionExecutionResult> readStage(Run& run) {
    if (!run.control.isStillValid()) return run.control.refusalOutcome();
    const auto read = run.env.read();
    // Tested again because the control can lapse while the read is under way; its frame is then
    // not used.
    if (!run.control.isStillValid()) return run.control.refusalOutcome();
    if (const auto* rect = read.get()) {
        if (isValidWindowFrame(*rect)) return *rect;
        return ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"));
    }
    if (const auto code = read.failedCode()) return axElementFailureText(*code);
    return ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"));
}

// Shrink and resize both write the size. They differ in the tolerance with which the result is
// checked.
enum class StepKind { shrink, move, resize };

// Performs one write and its settle loop; an answer ends the whole adjustment.
std::optional<ActionExecutionResult> performStep(Run& run, StepKind kind, const Rect& goal) {
    const Rect before = run.current;
    // The write stage.
    if (!run.control.isStillValid()) return partial(run, run.control.refusalOutcome());
    const WindowFrameWrite write = kind == StepKind::move ? run.env.position(goal.origin) : run.env.size(goal.size);
    if (!run.control.isStillValid()) return partial(run, run.control.refusalOutcome());
    if (const auto* rejected = std::get_if<WindowFrameWrite::Rejected>(&write.value)) return partial(run, rejected->result);
    // The claim comes after the value has been accepted and directly before the write, so a
    // rejected value claims nothing.
    if (!run.control.claim()) return partial(run, run.control.refusalOutcome());
    const auto code = std::get<WindowFrameWrite::Ready>(write.value).apply();
    // The count is raised only after this test, so a failure of the very first write is returned
    // as a plain failure.
    if (code != platform::AccessibilityError::success) return partial(run, axMutationFailureText(code));
    ++run.acceptedWrites;

    const auto verified = [&](const Rect& f) {
        switch (kind) {
        case StepKind::shrink:
            return within(f.size.width, goal.size.width, originTolerance) && within(f.size.height, goal.size.height, originTolerance);
        case StepKind::move: return within(f.minX(), goal.minX(), originTolerance) && within(f.minY(), goal.minY(), originTolerance);
        case StepKind::resize:
            return within(f.size.width, goal.size.width, run.tolerance) && within(f.size.height, goal.size.height, run.tolerance);
        }
        return false;
    };

    Rect previous{};
    Rect latest = before;
    bool first = true;
    // With two extra rounds the frame is read at most three times, each after its own wait; with
    // none it is read once.
    for (int round = 0;; ++round) {
        if (!run.control.isStillValid()) return partial(run, run.control.refusalOutcome());
        // A missing settle function counts as a cancel, as does one that answers false.
        if (!run.env.settle || !run.env.settle(run.settleTime)) return partial(run, ActionExecutionResult::cancelled());
        auto read = readStage(run);
        if (auto* failure = std::get_if<ActionExecutionResult>(&read)) return partial(run, *failure);
        latest = std::get<Rect>(read);
        if (verified(latest)) break;
        // Two equal reads in a row mean the window has stopped. If it still has its old frame it
        // may simply not have reacted yet, so the loop goes on.
        const bool stable = !first && nearlySame(latest, previous);
        // The window settled on a frame of its own.
        if (stable && !nearlySame(latest, before)) break;
        // Running out of rounds is no failure here: the last frame read is kept, and the caller
        // decides on the following steps from it.
        if (round == run.extraRounds) break;
        first = false;
        previous = latest;
    }
    run.current = latest;
    return std::nullopt;
}

bool needsMove(const Rect& current, const Rect& target) {
    return !within(current.minX(), target.minX(), originTolerance) || !within(current.minY(), target.minY(), originTolerance);
}

bool needsResize(const Rect& current, const Rect& target, double tolerance) {
    return !within(current.size.width, target.size.width, tolerance) || !within(current.size.height, target.size.height, tolerance);
}

// The order is shrink, move, resize, so the window is moved while it is no larger than the target
// in either dimension, as far as it accepted the shrink.
ActionExecutionResult writeSteps(Run& run, bool sizeFixed) {
    const Rect& target = run.target;
    if (!sizeFixed) {
        // Takes the smaller value per dimension: a window of 1200 × 700 with a target of 800 × 900
        // first becomes 800 × 700, and the height grows only after the move.
        const Size shrunk{std::min(target.size.width, run.current.size.width), std::min(target.size.height, run.current.size.height)};
        if (!within(run.current.size.width, shrunk.width, originTolerance) ||
            !within(run.current.size.height, shrunk.height, originTolerance)) {
            if (auto answer = performStep(run, StepKind::shrink, {run.current.origin, shrunk})) return *answer;
        }
    }
    if (needsMove(run.current, target)) {
        if (auto answer = performStep(run, StepKind::move, target)) return *answer;
    }
    if (!sizeFixed && needsResize(run.current, target, run.tolerance)) {
        if (auto answer = performStep(run, StepKind::resize, target)) return *answer;
    }
    // A resize can shift the origin, so the position is checked once more. Only that second move
    // can lead to a second resize, which keeps the number of writes bounded.
    bool movedAgain = false;
    if (needsMove(run.current, target)) {
        if (auto answer = performStep(run, StepKind::move, target)) return *answer;
        movedAgain = true;
    }
    if (!sizeFixed && movedAgain && needsResize(run.current, target, run.tolerance)) {
        if (auto answer = performStep(run, StepKind::resize, target)) return *answer;
    }
    // Success rests on the last frame read, not on the writes having been accepted.
    if (framesMatch(run.current, target, run.tolerance)) return ActionExecutionResult::completed();
    return ActionExecutionResult::failed(windowOutcomeText("action.state_refused"));
}

const std::array<std::string_view, 10>& terminalBundleIdentifiers() {
    static const std::array<std::string_view, 10> set{
        "com.apple.Terminal",     "com.googlecode.iterm2", "net.kovidgoyal.kitty",  "org.alacritty",         "io.alacritty",
        "com.github.wez.wezterm", "dev.warp.Warp-Stable",  "co.zeit.hyper",         "com.mitchellh.ghostty", "com.raphaelamorim.rio",
    };
    return set;
}

} // namespace

// An invalid frame matches nothing, not even itself. A size tolerance below 6 is raised to 6,
// while the origin is held to 6 whatever is passed: widths of 800 and 820 match with a tolerance
// of 28 but not with 6.
bool framesMatch(const Rect& a, const Rect& b, double sizeTolerance) {
    if (!isValidWindowFrame(a) || !isValidWindowFrame(b)) return false;
    const double t = std::max(sizeTolerance, 6.0);
    return within(a.minX(), b.minX(), originTolerance) && within(a.minY(), b.minY(), originTolerance) &&
           within(a.size.width, b.size.width, t) && within(a.size.height, b.size.height, t);
}

// Each edge may stick out by the tolerance: with an outer right edge at 1000 and a tolerance of 6,
// an inner one at 1005 still fits.
bool frameFitsWithin(const Rect& inner, const Rect& outer, double tolerance) {
    return inner.minX() >= outer.minX() - tolerance && inner.minY() >= outer.minY() - tolerance &&
           inner.maxX() <= outer.maxX() + tolerance && inner.maxY() <= outer.maxY() + tolerance;
}

double WindowFrameEnvironment::sizeToleranceFor(std::optional<std::string_view> bundleIdentifier) {
    if (!bundleIdentifier || bundleIdentifier->empty()) return 6;
    // The identifier is compared both as given and in canonical form, so either spelling finds its
    // entry.
    const std::string canonical = ProcessRelationship::canonicalBundleId(*bundleIdentifier);
    for (const auto id : terminalBundleIdentifiers()) {
        if (id == *bundleIdentifier || id == canonical) return 28;
    }
    return 6;
}

WindowFrameEnvironment WindowFrameEnvironment::live(const platform::AccessibilityElement& window,
                                                    const WindowMutationControlPtr& control) {
    using platform::AccessibilityValue;
    // Without a positive pid the mode read fails with an invalid element and the enhanced mode
    // cannot be switched.
    const std::optional<platform::ProcessID> pid =
        control && control->pid && *control->pid > 0 ? control->pid : std::optional<platform::ProcessID>{};
    WindowFrameEnvironment env;
    env.read = [window] { return AccessibilityWindowHelper::readFrameAttribute(window); };
    env.position = [window](Point p) {
        // Non-finite coordinates are rejected while the write is being built, before anything is
        // sent to the window.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return WindowFrameWrite::rejected(ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
        }
        return WindowFrameWrite::ready([window, p] { return AXLive::set(window, "AXPosition", AccessibilityValue::point(p), 0.2); });
    };
    env.size = [window](Size s) {
        if (!std::isfinite(s.width) || !std::isfinite(s.height)) {
            return WindowFrameWrite::rejected(ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
        }
        return WindowFrameWrite::ready([window, s] { return AXLive::set(window, "AXSize", AccessibilityValue::size(s), 0.2); });
    };
    env.mode = [pid]() -> AXWindowAttribute<bool> {
        if (!pid) return AXWindowAttribute<bool>::failed(platform::AccessibilityError::invalidUIElement);
        const auto app = platform::AccessibilityElement::application(*pid);
        AXLive::setTimeout(app, 0.15);
        const auto read = AXLive::copy(app, "AXEnhancedUserInterface", 0.12);
        if (!read) return axAttributeFromError<bool>(read.error());
        if (const auto value = read->asBoolean()) return AXWindowAttribute<bool>::value(*value);
        // A value that is not a Boolean is reported as missing, which the adjustment treats like
        // the mode being off.
        return AXWindowAttribute<bool>::missing();
    };
    env.setEnhancedUI = [pid](bool on) {
        if (!pid) return false;
        const auto app = platform::AccessibilityElement::application(*pid);
        return AXLive::set(app, "AXEnhancedUserInterface", AccessibilityValue::boolean(on), 0.15) ==
               platform::AccessibilityError::success;
    };
    env.isSizeSettable = [window] {
        const auto settable = AXLive::isSettable(window, "AXSize", 0.2);
        // When the question itself fails the size is taken as settable, so the write is tried and
        // its own result decides.
        return settable ? *settable : true;
    };
    env.sizeTolerance = sizeToleranceFor(pid ? AccessibilityWindowHelper::bundleIdentifierForPID(*pid) : std::nullopt);
    // Blocks the calling thread for the whole wait, then answers false if the control holds a
    // failure.
    env.settle = [control](double seconds) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return !control || !control->failure();
    };
    return env;
}

namespace WindowFrameAdjustment {

ActionExecutionResult apply(const WindowFrameEnvironment& environment, WindowMutationControl& control, const Rect& target,
                            Options options) {
    // Start stage.
    if (!control.beginUse()) return control.refusalOutcome();
    if (control.permit) {
        if (const auto cancelled = control.permit->request()->cancellationResult()) {
            control.recordFailure(*cancelled);
            return control.refusalOutcome();
        }
    }
    if (!control.isStillValid()) return control.refusalOutcome();
    if (!isValidWindowFrame(target)) return ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"));
    const auto mode = environment.mode ? environment.mode() : AXWindowAttribute<bool>::unsupported();
    if (!control.isStillValid()) return control.refusalOutcome();
    bool enhancedOn = false;
    // Only a failed read ends the adjustment here; a missing or unsupported mode leaves the flag
    // off.
    if (const auto* on = mode.get()) {
        enhancedOn = *on;
    } else if (const auto code = mode.failedCode()) {
        return axElementFailureText(*code);
    }

    Run run{environment, control, target};
    auto read = readStage(run);
    if (auto* failure = std::get_if<ActionExecutionResult>(&read)) return *failure;
    run.current = std::get<Rect>(read);
    run.tolerance = std::max(environment.sizeTolerance, 6.0);
    // A window already in place is answered without a write and without touching the enhanced
    // mode.
    if (framesMatch(run.current, target, run.tolerance)) return ActionExecutionResult::completed();

    bool sizeFixed = false;
    // Asked only when the size has to change, so a window that merely needs moving is never
    // refused for its fixed size.
    if (environment.isSizeSettable && needsResize(run.current, target, run.tolerance)) {
        if (!control.isStillValid()) return control.refusalOutcome();
        bool settable = environment.isSizeSettable();
        // A negative answer is asked for a second time before it is believed; a positive one is
        // taken at once.
        if (!settable) settable = environment.isSizeSettable();
        if (!control.isStillValid()) return control.refusalOutcome();
        if (!settable) {
            if (!options.moveWithoutResizing) return ActionExecutionResult::failed(windowOutcomeText("action.state_refused"));
            // Keep the size and centre it where the target would have been.
            sizeFixed = true;
            // For a target at (100, 100) of 800 × 600 and a window of 600 × 400, the new origin is
            // (200, 200): half the difference of 200 is added on each axis.
            run.target = {{target.minX() + (target.size.width - run.current.size.width) / 2,
                           target.minY() + (target.size.height - run.current.size.height) / 2},
                          run.current.size};
            if (framesMatch(run.current, run.target, run.tolerance)) return ActionExecutionResult::completed();
        }
    }

    bool restoreEnhanced = false;
    if (enhancedOn) {
        bool switchedOff = false;
        // The mode is switched off only for the writes. If that fails, each write gets one long
        // wait of 0.4 s and a single read instead of several short rounds.
        if (environment.setEnhancedUI) switchedOff = control.isStillValid() && environment.setEnhancedUI(false);
        if (switchedOff) {
            restoreEnhanced = true;
        } else {
            run.settleTime = settleEnhancedOn;
            run.extraRounds = 0;
        }
    }

    const auto result = writeSteps(run, sizeFixed);
    // The write steps report failures by returning them, so the mode is switched back on after a
    // failed or cancelled run too.
    if (restoreEnhanced && environment.setEnhancedUI) environment.setEnhancedUI(true);
    return result;
}

} // namespace WindowFrameAdjustment

} // namespace morvane
