/*
 * Sorts raw accessibility answers into typed attributes and error codes into action outcomes.
 * Reads pass through axElementAttribute or axElementListAttribute, which keep an error's meaning
 * and turn a value of the wrong type into a plain failure. Codes from failed reads and from
 * state-changing calls have separate mappings, since an unclear write may still have taken effect
 * while an unclear read has changed nothing.
 */
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

namespace morvane {

using platform::AccessibilityError;
using platform::AccessibilityValue;

std::optional<std::vector<platform::AccessibilityElement>> axElementArray(const AccessibilityValue* value) {
    if (!value) return std::nullopt;
    const AccessibilityValue::Array* array = value->asArray();
    // Tested before any entry is copied: 400 entries pass, 401 are refused as a whole rather than
    // cut down.
    if (!array || array->size() > maxAcceptedElementArray) return std::nullopt;
    std::vector<platform::AccessibilityElement> elements;
    elements.reserve(array->size());
    for (const AccessibilityValue& entry : *array) {
        const auto element = entry.asElement();
        if (!element) return std::nullopt; // one stranger spoils the list: no shortened answers
        elements.push_back(*element);
    }
    return elements;
}

AXElementAttribute axElementAttribute(const platform::AccessibilityResult<AccessibilityValue>& read) {
    if (!read) return axAttributeFromError<platform::AccessibilityElement>(read.error());
    if (const auto element = read->asElement()) return AXElementAttribute::value(*element);
    return AXElementAttribute::failed(AccessibilityError::failure);
}

AXElementListAttribute axElementListAttribute(const platform::AccessibilityResult<AccessibilityValue>& read) {
    if (!read) return axAttributeFromError<std::vector<platform::AccessibilityElement>>(read.error());
    // The pointer is used only during the call. An empty array becomes a value holding an empty
    // list, not a missing attribute.
    if (auto elements = axElementArray(&*read)) return AXElementListAttribute::value(std::move(*elements));
    return AXElementListAttribute::failed(AccessibilityError::failure);
}

// Looked up on each call, so a stored result keeps the language it was made in.
std::string windowOutcomeText(std::string_view key) { return LocalizationManager::shared().tr(key); }

ActionExecutionResult axElementFailureText(AccessibilityError error) {
    switch (error) {
    case AccessibilityError::invalidUIElement: return ActionExecutionResult::failed(windowOutcomeText("action.element.changed"));
    case AccessibilityError::apiDisabled: return ActionExecutionResult::failed(windowOutcomeText("action.element.permission"));
    default: return ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"));
    }
}

ActionExecutionResult axMutationFailureText(AccessibilityError error) {
    switch (error) {
    // Success means the call was accepted, hence submitted and not completed; a caller that wants
    // completion has to read the state back.
    case AccessibilityError::success: return ActionExecutionResult::submitted();
    case AccessibilityError::illegalArgument:
    case AccessibilityError::attributeUnsupported:
    case AccessibilityError::actionUnsupported:
    case AccessibilityError::notImplemented: return ActionExecutionResult::failed(windowOutcomeText("action.state_refused"));
    case AccessibilityError::apiDisabled: return ActionExecutionResult::failed(windowOutcomeText("action.element.permission"));
    case AccessibilityError::invalidUIElement: return ActionExecutionResult::failed(windowOutcomeText("action.element.changed"));
    // The remaining codes do not settle whether the change happened, so it is not reported as
    // failed.
    default: return ActionExecutionResult::indeterminate(windowOutcomeText("action.element.unknown"));
    }
}

// illegalArgument is left out although axMutationFailureText words it as a refusal too: a caller
// testing with this function does not go on to its next means after that code.
bool isUnsupportedMutationCode(AccessibilityError error) {
    return error == AccessibilityError::attributeUnsupported || error == AccessibilityError::actionUnsupported ||
           error == AccessibilityError::notImplemented;
}

} // namespace morvane
