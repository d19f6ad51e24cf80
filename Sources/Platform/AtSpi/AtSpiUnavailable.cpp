// A build without sd-bus has no accessibility bus: every element stays the window system's,
// and what lies inside a window answers unsupported.
#include "Platform/AtSpi/AtSpiAccessibility.hpp"

#if !defined(FENRO_HAVE_SDBUS)

#include <cmath>

namespace morvane::platform::atspi {

class AtSpiBus {};
class AtSpiEvents {};

namespace {
constexpr auto unsupported = AccessibilityError::attributeUnsupported;
}

AtSpiAccessibility::AtSpiAccessibility(Hooks hooks, std::string) : hooks_(std::move(hooks)) {}
AtSpiAccessibility::~AtSpiAccessibility() = default;
bool AtSpiAccessibility::available() { return false; }
std::optional<std::string> AtSpiAccessibility::unavailableReason() { return std::string("this build has no D-Bus support"); }
void AtSpiAccessibility::watch() {}
AccessibilityError AtSpiAccessibility::setMessagingTimeout(const AccessibilityElement&, double seconds) {
    return !(seconds >= 0) || !std::isfinite(seconds) ? AccessibilityError::illegalArgument : AccessibilityError::success;
}
double AtSpiAccessibility::messagingTimeout(const AccessibilityElement&) { return defaultTimeout; }
AccessibilityResult<std::vector<std::string>> AtSpiAccessibility::attributeNames(const AccessibilityElement&) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityResult<AccessibilityValue> AtSpiAccessibility::attributeValue(const AccessibilityElement&, std::string_view) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityResult<std::vector<AccessibilityValue>> AtSpiAccessibility::attributeValues(const AccessibilityElement&,
                                                                                         const std::vector<std::string>&, bool) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityResult<std::size_t> AtSpiAccessibility::attributeValueCount(const AccessibilityElement&, std::string_view) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityResult<std::vector<AccessibilityElement>> AtSpiAccessibility::attributeElements(const AccessibilityElement&, std::string_view,
                                                                                            std::size_t, std::size_t) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityResult<bool> AtSpiAccessibility::isAttributeSettable(const AccessibilityElement&, std::string_view) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityError AtSpiAccessibility::setAttributeValue(const AccessibilityElement&, std::string_view, const AccessibilityValue&) {
    return AccessibilityError::invalidUIElement;
}
AccessibilityResult<std::vector<std::string>> AtSpiAccessibility::actionNames(const AccessibilityElement&) {
    return std::unexpected(AccessibilityError::invalidUIElement);
}
AccessibilityError AtSpiAccessibility::performAction(const AccessibilityElement&, std::string_view) {
    return AccessibilityError::invalidUIElement;
}
AccessibilityResult<std::optional<AccessibilityElement>> AtSpiAccessibility::elementAt(ProcessID, Point, Rect) {
    return std::unexpected(unsupported);
}
AccessibilityResult<std::vector<AccessibilityElement>> AtSpiAccessibility::windowChildren(const AccessibilityElement&, Rect,
                                                                                         const std::string&) {
    return std::unexpected(unsupported);
}
AccessibilityResult<AccessibilityElement> AtSpiAccessibility::focusedElement(ProcessID) { return std::unexpected(unsupported); }
AccessibilityResult<std::vector<ShownMenuItem>> AtSpiAccessibility::shownMenuItems(ProcessID, double) { return std::unexpected(unsupported); }
AccessibilityResult<AccessibilityElement> AtSpiAccessibility::menuBar(ProcessID, MenuSource) { return std::unexpected(unsupported); }
std::optional<ProcessID> AtSpiAccessibility::processOfBus(const std::string&) { return std::nullopt; }

} // namespace morvane::platform::atspi

#endif
