#pragma once

#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The single accessibility calls of the window layer over the installed platform, each setting
// the element's messaging time-out first (it stays on the element). Without an accessibility
// service every call fails with the generic code.
namespace AXLive {

platform::AccessibilityResult<platform::AccessibilityValue> copy(const platform::AccessibilityElement& element,
                                                                 std::string_view attribute, double timeout);
// Reads without touching the element's time-out (the caller set it).
platform::AccessibilityResult<platform::AccessibilityValue> copy(const platform::AccessibilityElement& element,
                                                                 std::string_view attribute);
platform::AccessibilityResult<std::vector<platform::AccessibilityValue>> copyMany(
    const platform::AccessibilityElement& element, const std::vector<std::string>& attributes);
platform::AccessibilityError set(const platform::AccessibilityElement& element, std::string_view attribute,
                                 const platform::AccessibilityValue& value, double timeout);
platform::AccessibilityError perform(const platform::AccessibilityElement& element, std::string_view action, double timeout);
platform::AccessibilityResult<bool> isSettable(const platform::AccessibilityElement& element, std::string_view attribute,
                                               double timeout);
platform::AccessibilityResult<std::vector<std::string>> actionNames(const platform::AccessibilityElement& element,
                                                                    double timeout);
void setTimeout(const platform::AccessibilityElement& element, double timeout);
// The owner pid when it reads and is above 0.
std::optional<platform::ProcessID> owner(const platform::AccessibilityElement& element);
// The window number the element itself answers (no walk); none for an error or 0.
std::optional<platform::WindowID> windowNumber(const platform::AccessibilityElement& element);

} // namespace AXLive

} // namespace morvane
