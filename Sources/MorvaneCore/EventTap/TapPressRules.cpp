#include "MorvaneCore/EventTap/TapPressRules.hpp"

#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

namespace morvane::TapPressRules {

bool leftTriggerMatches(TriggerButtonType trigger, platform::EventFlags flags) {
    const auto mods = flags & mainModifiers;
    switch (trigger) {
    case TriggerButtonType::leftMouseWithOption: return mods == platform::EventFlag::alternate;
    case TriggerButtonType::leftMouseWithCommand: return mods == platform::EventFlag::command;
    case TriggerButtonType::leftMouseWithControl: return mods == platform::EventFlag::control;
    default: return false;
    }
}

bool isMenuDropdownRole(std::string_view role) {
    return role == "AXMenuBarItem" || role == "AXPopUpButton" || role == "AXMenuButton";
}

bool isPlainElementClick(const std::optional<PassiveClickAction>& click) {
    if (!click) return false;
    if (click->windowAction == WindowActionType::minimize || click->windowAction == WindowActionType::closeWindow) return false;
    return click->role != "AXCloseButton" && click->role != "AXMinimizeButton";
}

bool isInputMethod(const std::optional<std::string>& bundleIdentifier, const std::optional<std::string>& ownerName) {
    const auto view = [](const std::optional<std::string>& s) { return s ? std::optional<std::string_view>(*s) : std::nullopt; };
    return InputMethodSurfaceCatalog::isInputMethod(view(bundleIdentifier), view(ownerName));
}

bool anyMainModifier(platform::EventFlags flags) { return (flags & mainModifiers) != 0; }

bool isInCloseButtonArea(platform::Point p, const platform::Rect& frame) {
    const platform::Rect area{frame.origin, closeButtonArea};
    return area.contains(p);
}

} // namespace morvane::TapPressRules
