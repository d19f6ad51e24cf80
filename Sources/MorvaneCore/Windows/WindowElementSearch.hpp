#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace morvane {

using WindowElementSearchResult = WindowLookupResult<platform::AccessibilityElement>;

// The found element of a search result, or null.
inline const platform::AccessibilityElement* foundElement(const WindowElementSearchResult& result) {
    const auto* found = std::get_if<WindowElementSearchResult::Found>(&result.value);
    return found ? &found->value : nullptr;
}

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
