#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"

#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace morvane {

// A prepared position or size write: `apply` performs it and answers the accessibility code, or
// the write could not be prepared.
struct WindowFrameWrite {
    struct Ready {
        std::function<platform::AccessibilityError()> apply;
    };
    struct Rejected {
        ActionExecutionResult result;
    };
    std::variant<Ready, Rejected> value;

    static WindowFrameWrite ready(std::function<platform::AccessibilityError()> apply) { return {Ready{std::move(apply)}}; }
    static WindowFrameWrite rejected(ActionExecutionResult result) { return {Rejected{std::move(result)}}; }
};

// What one staged frame write needs of one window; every member runs on the native window queue.
struct WindowFrameEnvironment {
    std::function<AXWindowAttribute<platform::Rect>()> read;
    std::function<WindowFrameWrite(platform::Point)> position;
    std::function<WindowFrameWrite(platform::Size)> size;
    // Whether the application's enhanced interface is on.
    std::function<AXWindowAttribute<bool>()> mode;
    // Optional: switches the enhanced interface; true when the switch took.
    std::function<bool(bool)> setEnhancedUI;
    // Optional: whether the size can be written.
    std::function<bool()> isSizeSettable;
    double sizeTolerance = 6;
    // Waits for the window to settle; false when the wait was cancelled.
    std::function<bool(double seconds)> settle;

    // 28 for the terminal emulators (by identifier or its canonical form), else 6.
    static double sizeToleranceFor(std::optional<std::string_view> bundleIdentifier);
    // Over the installed accessibility service, for the window and the control's pid.
    static WindowFrameEnvironment live(const platform::AccessibilityElement& window, const WindowMutationControlPtr& control);
};

// Origins within 6 pt, sizes within max(tolerance, 6); false for an invalid frame on either side.
bool framesMatch(const platform::Rect& a, const platform::Rect& b, double sizeTolerance);
// The inner frame lies inside the outer one grown by the tolerance on every side.
bool frameFitsWithin(const platform::Rect& inner, const platform::Rect& outer, double tolerance);

// The staged, verified frame write: shrink, move, resize, move again, resize again, each skipped
// when already within its tolerance, each accepted write followed by a settle-and-read loop; the
// enhanced interface off for the duration when it can be switched off. Runs on the caller's
// thread (the native window queue) and blocks for the settle times.
namespace WindowFrameAdjustment {

struct Options {
    // A window whose size cannot be written is moved without resizing (its current size centred
    // where the target would be) instead of refused.
    bool moveWithoutResizing = false;
};

ActionExecutionResult apply(const WindowFrameEnvironment& environment, WindowMutationControl& control,
                            const platform::Rect& target, Options options = {});

} // namespace WindowFrameAdjustment

} // namespace morvane
