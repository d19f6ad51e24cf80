/*
 * Forwards single accessibility calls to the service of the installed platform. Each function
 * looks the service up afresh through service(), so nothing is cached here, and turns its absence
 * into an error code, an empty optional or, for setTimeout, no action. Calls with a time-out put
 * it on the element before the real request, because it governs the requests that follow. Process
 * and window numbers are also filtered, so callers get a usable number or none.
 */
#include "MorvaneCore/Windows/AXLive.hpp"

#include "Platform/Platform.hpp"

namespace morvane::AXLive {
namespace {

using platform::AccessibilityError;

// Returns a shared pointer, which keeps the service alive until the calling function is done with
// it.
std::shared_ptr<platform::Accessibility> service() {
    const auto services = platform::services();
    return services ? services->accessibility : nullptr;
}

} // namespace

// Does nothing without a service; a read that follows then reports the failure.
void setTimeout(const platform::AccessibilityElement& element, double timeout) {
    if (auto ax = service()) ax->setMessagingTimeout(element, timeout);
}

platform::AccessibilityResult<platform::AccessibilityValue> copy(const platform::AccessibilityElement& element,
                                                                 std::string_view attribute) {
    auto ax = service();
    if (!ax) return std::unexpected(AccessibilityError::failure);
    return ax->attributeValue(element, attribute);
}

// The time-out must be set first to cover this read. It also applies to later reads through the
// overload without one.
platform::AccessibilityResult<platform::AccessibilityValue> copy(const platform::AccessibilityElement& element,
                                                                 std::string_view attribute, double timeout) {
    setTimeout(element, timeout);
    return copy(element, attribute);
}

// Sets no time-out, so the caller has to set one on the element beforehand if it needs a bound.
platform::AccessibilityResult<std::vector<platform::AccessibilityValue>> copyMany(
    const platform::AccessibilityElement& element, const std::vector<std::string>& attributes) {
    auto ax = service();
    if (!ax) return std::unexpected(AccessibilityError::failure);
    return ax->attributeValues(element, attributes, false);
}

// The service is fetched once, so the time-out and the write go to the same object.
AccessibilityError set(const platform::AccessibilityElement& element, std::string_view attribute,
                       const platform::AccessibilityValue& value, double timeout) {
    auto ax = service();
    if (!ax) return AccessibilityError::failure;
    ax->setMessagingTimeout(element, timeout);
    return ax->setAttributeValue(element, attribute, value);
}

AccessibilityError perform(const platform::AccessibilityElement& element, std::string_view action, double timeout) {
    auto ax = service();
    if (!ax) return AccessibilityError::failure;
    ax->setMessagingTimeout(element, timeout);
    return ax->performAction(element, action);
}

platform::AccessibilityResult<bool> isSettable(const platform::AccessibilityElement& element, std::string_view attribute,
                                               double timeout) {
    auto ax = service();
    if (!ax) return std::unexpected(AccessibilityError::failure);
    ax->setMessagingTimeout(element, timeout);
    return ax->isAttributeSettable(element, attribute);
}

platform::AccessibilityResult<std::vector<std::string>> actionNames(const platform::AccessibilityElement& element,
                                                                    double timeout) {
    auto ax = service();
    if (!ax) return std::unexpected(AccessibilityError::failure);
    ax->setMessagingTimeout(element, timeout);
    return ax->actionNames(element);
}

std::optional<platform::ProcessID> owner(const platform::AccessibilityElement& element) {
    auto ax = service();
    if (!ax) return std::nullopt;
    const auto pid = ax->processIdentifier(element);
    // A pid of 0 or -1 counts as unreadable, so callers need not test the sign again.
    if (!pid || *pid <= 0) return std::nullopt;
    return *pid;
}

std::optional<platform::WindowID> windowNumber(const platform::AccessibilityElement& element) {
    auto ax = service();
    if (!ax) return std::nullopt;
    const auto number = ax->windowNumber(element);
    // 0 stands for no window here and is never handed on as a number.
    if (!number || *number == 0) return std::nullopt;
    return *number;
}

} // namespace morvane::AXLive
