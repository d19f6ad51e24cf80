#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The snapshot of one element that the usable-window test and the window searches judge.
struct WindowLookupNode {
    std::optional<platform::ProcessID> pid;
    std::optional<std::string> role;
    AXWindowAttribute<std::string> subrole;
    AXWindowAttribute<bool> minimized;
    std::optional<platform::Rect> frame;
    std::optional<platform::WindowID> id;
    std::optional<bool> visible;
    AXElementAttribute parent;
    std::optional<ActionExecutionResult> failure;
    bool operator==(const WindowLookupNode&) const = default;

    // The smallest side of a window worth acting on.
    static constexpr double minimumUsableSide = 60;

    // A window (or, when lenient, a dialog, sheet or system dialog) of a known process, with a
    // valid frame of at least `minimumSide` on each side, that is not the desktop (nor, strictly,
    // a system floating window) and is not minimized.
    static bool isStandardUsable(const std::optional<WindowLookupNode>& node, bool lenient, bool acceptsUnreadableMinimized,
                                 double minimumSide = minimumUsableSide);
};

using AXAttributeMap = std::map<std::string, AXWindowAttribute<platform::AccessibilityValue>, std::less<>>;

namespace WindowLookup {

// One raw value of a successful read: null → missing; an error value → its code's case (code 0 is
// failed(-25200)); anything else → value.
AXWindowAttribute<platform::AccessibilityValue> attributeValue(const platform::AccessibilityValue& value);
AXWindowAttribute<bool> boolAttributeValue(const platform::AccessibilityValue& value);

// Several attributes in one message, each answer in the four-way form. A batch that fails for the
// element as a whole (API disabled, invalid element, cannot complete) records that code for every
// name; any other failure, or a count that does not match, reads the names one by one. The
// element's messaging time-out is the caller's.
AXAttributeMap readAttributes(const std::vector<std::string>& names, const platform::AccessibilityElement& element);

AXWindowAttribute<std::string> stringAttribute(std::string_view name, const AXAttributeMap& map);
AXWindowAttribute<bool> boolAttribute(std::string_view name, const AXAttributeMap& map);
AXElementAttribute elementAttribute(std::string_view name, const AXAttributeMap& map);
// The frame from "AXPosition" and "AXSize": a failure of either first, then unsupported, then
// missing; two values must form a valid frame, else failed(-25200).
AXWindowAttribute<platform::Rect> frameAttribute(const AXAttributeMap& map);

WindowLookupNode makeNode(std::optional<platform::ProcessID> pid, std::optional<platform::WindowID> id,
                          std::optional<bool> visible, const AXAttributeMap& map);

// The on-screen windows the node read checks visibility against; none when the list cannot be read.
using OnScreenWindows = std::function<std::optional<std::vector<WindowServerWindow>>()>;
// The live node read: pid, the six node attributes (0.12 s), the window id and its visibility.
WindowLookupNode readNode(const platform::AccessibilityElement& element, const OnScreenWindows& onScreenWindows);

} // namespace WindowLookup

} // namespace morvane
