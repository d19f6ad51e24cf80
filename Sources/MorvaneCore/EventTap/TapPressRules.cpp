#include "MorvaneCore/EventTap/TapPressRules.hpp"

#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

namespace morvane::TapPressRules {

bool isInMenuBarBand(platform::Point p, std::span<const platform::Rect> displayFrames) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    for (const auto& f : displayFrames) {
        const platform::Rect grown{{f.origin.x - 2, f.origin.y - 2}, {f.size.width + 4, f.size.height + 4}};
        if (grown.contains(p)) return p.y <= f.minY() + menuBarBandHeight;
    }
    return p.y >= 0 && p.y <= menuBarBandHeight;
}

bool leftTriggerMatches(TriggerButtonType trigger, platform::EventFlags flags) {
    const auto mods = flags & mainModifiers;
    switch (trigger) {
    case TriggerButtonType::leftMouseWithOption: return mods == platform::EventFlag::alternate;
    case TriggerButtonType::leftMouseWithCommand: return mods == platform::EventFlag::command;
    case TriggerButtonType::leftMouseWithControl: return mods == platform::EventFlag::control;
    default: return false;
    }
}

bool isSystemShellChrome(const std::optional<std::string>& bundleIdentifier) {
    static constexpr std::array<std::string_view, 8> identifiers{
        "com.apple.dock",        "com.apple.dock.helper",         "com.apple.windowmanager", "com.apple.controlcenter",
        "com.apple.systemuiserver", "com.apple.notificationcenterui", "com.apple.spotlight",     "com.apple.wallpaper.agent"};
    static constexpr std::array<std::string_view, 4> prefixes{"com.apple.dock.", "com.apple.controlcenter.",
                                                              "com.apple.notificationcenterui.", "com.apple.spotlight."};
    if (!bundleIdentifier) return false;
    std::string id;
    for (const unsigned char c : *bundleIdentifier) {
        if (!std::isspace(c)) id.push_back(static_cast<char>(std::tolower(c)));
    }
    if (id.empty()) return false;
    if (std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end()) return true;
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return id.starts_with(p); });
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

bool isValidProcess(const FocusRecoveryProcess& process) {
    return process.pid >= 1 && std::isfinite(process.launched) && process.launched > 0;
}

bool anyMainModifier(platform::EventFlags flags) { return (flags & mainModifiers) != 0; }

bool isInCloseButtonArea(platform::Point p, const platform::Rect& frame) {
    const platform::Rect area{frame.origin, closeButtonArea};
    return area.contains(p);
}

} // namespace morvane::TapPressRules
