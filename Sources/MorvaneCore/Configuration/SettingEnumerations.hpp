#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The button (or left button with a modifier) held while a stroke is drawn.
enum class TriggerButtonType {
    rightMouse,
    middleMouse,
    sideButtonBack,
    sideButtonForward,
    leftMouseWithOption,
    leftMouseWithCommand,
    leftMouseWithControl,
};

// What scrolling the wheel in a screen corner adjusts.
enum class EdgeScrollAction { none, volume, brightness };

// Which window keyboard shortcuts are active.
enum class WindowShortcutScope { fullPreset, arrowsOnly };

// Raw values are the case names, which are also the stored form; reading is case-sensitive.
std::string_view toString(TriggerButtonType value);
std::string_view toString(EdgeScrollAction value);
std::string_view toString(WindowShortcutScope value);

std::optional<TriggerButtonType> triggerButtonTypeFromString(std::string_view raw);
std::optional<EdgeScrollAction> edgeScrollActionFromString(std::string_view raw);
std::optional<WindowShortcutScope> windowShortcutScopeFromString(std::string_view raw);

// All cases in declaration order, the order the settings pages offer them.
inline constexpr std::array<TriggerButtonType, 7> allTriggerButtonTypes{
    TriggerButtonType::rightMouse,          TriggerButtonType::middleMouse,          TriggerButtonType::sideButtonBack,
    TriggerButtonType::sideButtonForward,   TriggerButtonType::leftMouseWithOption, TriggerButtonType::leftMouseWithCommand,
    TriggerButtonType::leftMouseWithControl};
inline constexpr std::array<EdgeScrollAction, 3> allEdgeScrollActions{EdgeScrollAction::none, EdgeScrollAction::volume,
                                                                      EdgeScrollAction::brightness};
inline constexpr std::array<WindowShortcutScope, 2> allWindowShortcutScopes{WindowShortcutScope::fullPreset,
                                                                            WindowShortcutScope::arrowsOnly};

std::string_view displayNameKey(TriggerButtonType value);
std::string_view displayNameKey(EdgeScrollAction value);
std::string_view displayNameKey(WindowShortcutScope value);

// The localized name in the current interface language.
std::string displayName(TriggerButtonType value);
std::string displayName(EdgeScrollAction value);
std::string displayName(WindowShortcutScope value);

} // namespace morvane
