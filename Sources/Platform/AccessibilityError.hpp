#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::platform {

// The numeric codes every accessibility call answers. Callers compare against these values, and
// error values inside batch reads may carry any code, so the enumeration is open: a value outside
// the named cases is still a valid code.
enum class AccessibilityError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204, // also: the messaging time-out expired
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211, // the process is not trusted for accessibility
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

constexpr std::int32_t code(AccessibilityError error) { return static_cast<std::int32_t>(error); }
std::string_view toString(AccessibilityError error);

} // namespace morvane::platform
