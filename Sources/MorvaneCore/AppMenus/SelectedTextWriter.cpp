#include "MorvaneCore/AppMenus/SelectedTextWriter.hpp"

#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Platform.hpp"

namespace morvane {

namespace {
constexpr double writeTimeout = 0.35;
}

bool writeSelectedTextDirectly(std::string_view text, platform::ProcessID pid) {
    const auto services = platform::services();
    if (!services->accessibility || pid <= 0) return false;
    auto& ax = *services->accessibility;
    const auto application = platform::Accessibility::applicationElement(pid);
    ax.setMessagingTimeout(application, writeTimeout);
    const auto focusedValue = ax.attributeValue(application, "AXFocusedUIElement");
    const auto focused = focusedValue ? focusedValue->asElement() : std::nullopt;
    if (!focused) return false;
    ax.setMessagingTimeout(*focused, writeTimeout);
    const auto settable = ax.isAttributeSettable(*focused, "AXSelectedText");
    if (!settable || !*settable) return false;
    return ax.setAttributeValue(*focused, "AXSelectedText", platform::AccessibilityValue::string(std::string(text))) ==
           platform::AccessibilityError::success;
}

} // namespace morvane
