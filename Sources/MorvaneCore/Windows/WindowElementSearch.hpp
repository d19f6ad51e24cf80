#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace morvane {

// The accessibility reads a window-element search makes.
struct WindowLookupEnvironment {
    using Element = platform::AccessibilityElement;
    std::function<std::optional<platform::ProcessID>(const Element&)> owner;
    std::function<AXElementListAttribute(const Element&)> windows;
    std::function<AXElementAttribute(const Element&)> focused;
    std::function<AXElementAttribute(const Element&)> main;
    std::function<AXElementListAttribute(const Element&)> children;
    std::function<std::optional<WindowLookupNode>(const Element&)> read;

    static WindowLookupEnvironment live();
};

// Found the element, or why not.
struct WindowElementSearchResult {
    std::variant<platform::AccessibilityElement, ActionExecutionResult> value;
    const platform::AccessibilityElement* found() const { return std::get_if<platform::AccessibilityElement>(&value); }
    const ActionExecutionResult* failure() const { return std::get_if<ActionExecutionResult>(&value); }
};

namespace WindowLookup {

// The one window element of the application whose window number is `window`, proven to belong to
// the application's own process and to be a usable window. A matching element that fails a test
// ends the search with a failure instead of being skipped. With `fallbacks` the focused and main
// windows and the application's children are searched too.
WindowElementSearchResult findWindowElement(std::uint32_t window, const platform::AccessibilityElement& application,
                                            const WindowLookupEnvironment& env, WindowMutationControl& control, bool fallbacks,
                                            double minimumSide);

std::optional<WindowLookupNode> readNodeRetrying(const platform::AccessibilityElement& element,
                                                 const WindowLookupEnvironment& env, WindowMutationControl& control);

} // namespace WindowLookup

} // namespace morvane
