#include "MorvaneCore/Configuration/SettingEnumerations.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(std::string_view raw, const std::array<Enum, N>& cases) {
    for (const Enum value : cases) {
        if (toString(value) == raw) return value;
    }
    return std::nullopt;
}

} // namespace

std::string_view toString(TriggerButtonType value) {
    switch (value) {
    case TriggerButtonType::rightMouse: return "rightMouse";
    case TriggerButtonType::middleMouse: return "middleMouse";
    case TriggerButtonType::sideButtonBack: return "sideButtonBack";
    case TriggerButtonType::sideButtonForward: return "sideButtonForward";
    case TriggerButtonType::leftMouseWithOption: return "leftMouseWithOption";
    case TriggerButtonType::leftMouseWithCommand: return "leftMouseWithCommand";
    case TriggerButtonType::leftMouseWithControl: return "leftMouseWithControl";
    }
    return "rightMouse";
}

std::string_view toString(EdgeScrollAction value) {
    switch (value) {
    case EdgeScrollAction::none: return "none";
    case EdgeScrollAction::volume: return "volume";
    case EdgeScrollAction::brightness: return "brightness";
    }
    return "none";
}

std::string_view toString(WindowShortcutScope value) {
    switch (value) {
    case WindowShortcutScope::fullPreset: return "fullPreset";
    case WindowShortcutScope::arrowsOnly: return "arrowsOnly";
    }
    return "fullPreset";
}

std::optional<TriggerButtonType> triggerButtonTypeFromString(std::string_view raw) { return fromRaw(raw, allTriggerButtonTypes); }
std::optional<EdgeScrollAction> edgeScrollActionFromString(std::string_view raw) { return fromRaw(raw, allEdgeScrollActions); }
std::optional<WindowShortcutScope> windowShortcutScopeFromString(std::string_view raw) { return fromRaw(raw, allWindowShortcutScopes); }

std::string_view displayNameKey(TriggerButtonType value) {
    switch (value) {
    case TriggerButtonType::rightMouse: return "trigger.right_mouse";
    case TriggerButtonType::middleMouse: return "trigger.middle_mouse";
    case TriggerButtonType::sideButtonBack: return "trigger.side_button_back";
    case TriggerButtonType::sideButtonForward: return "trigger.side_button_forward";
    case TriggerButtonType::leftMouseWithOption: return "trigger.left_option";
    case TriggerButtonType::leftMouseWithCommand: return "trigger.left_command";
    case TriggerButtonType::leftMouseWithControl: return "trigger.left_control";
    }
    return "trigger.right_mouse";
}

std::string_view displayNameKey(EdgeScrollAction value) {
    switch (value) {
    case EdgeScrollAction::none: return "general.edge_scroll.action.none";
    case EdgeScrollAction::volume: return "general.edge_scroll.action.volume";
    case EdgeScrollAction::brightness: return "general.edge_scroll.action.brightness";
    }
    return "general.edge_scroll.action.none";
}

std::string_view displayNameKey(WindowShortcutScope value) {
    switch (value) {
    case WindowShortcutScope::fullPreset: return "snap.shortcut_scope.full";
    case WindowShortcutScope::arrowsOnly: return "snap.shortcut_scope.arrows_only";
    }
    return "snap.shortcut_scope.full";
}

std::string displayName(TriggerButtonType value) { return L10n::tr(displayNameKey(value)); }
std::string displayName(EdgeScrollAction value) { return L10n::tr(displayNameKey(value)); }
std::string displayName(WindowShortcutScope value) { return L10n::tr(displayNameKey(value)); }

} // namespace morvane
