/*
 * Maps an accessibility error code to the fixed spelling of its enumerator, with one shared
 * fallback for codes that have none.
 */
#include "Platform/AccessibilityError.hpp"

namespace morvane::platform {

std::string_view toString(AccessibilityError error) {
    // There is no default branch, so a compiler that checks enumeration coverage can point out a
    // newly added case missing here. The names are string literals, so the returned view stays
    // valid for the whole program.
    switch (error) {
    case AccessibilityError::success: return "success";
    case AccessibilityError::failure: return "failure";
    case AccessibilityError::illegalArgument: return "illegalArgument";
    case AccessibilityError::invalidUIElement: return "invalidUIElement";
    case AccessibilityError::invalidUIElementObserver: return "invalidUIElementObserver";
    case AccessibilityError::cannotComplete: return "cannotComplete";
    case AccessibilityError::attributeUnsupported: return "attributeUnsupported";
    case AccessibilityError::actionUnsupported: return "actionUnsupported";
    case AccessibilityError::notificationUnsupported: return "notificationUnsupported";
    case AccessibilityError::notImplemented: return "notImplemented";
    case AccessibilityError::notificationAlreadyRegistered: return "notificationAlreadyRegistered";
    case AccessibilityError::notificationNotRegistered: return "notificationNotRegistered";
    case AccessibilityError::apiDisabled: return "apiDisabled";
    case AccessibilityError::noValue: return "noValue";
    case AccessibilityError::parameterizedAttributeUnsupported: return "parameterizedAttributeUnsupported";
    case AccessibilityError::notEnoughPrecision: return "notEnoughPrecision";
    }
    // Reached by codes outside the named cases, which the open enumeration allows: -25215 ends
    // here.
    return "unknown";
}

} // namespace morvane::platform
