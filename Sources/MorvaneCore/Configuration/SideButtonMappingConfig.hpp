#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The one-click choices the settings page offers for one mouse button. Not stored: the
// configuration keeps the resulting action.
enum class SideButtonPreset { passthrough, back, forward, windowSwitcher, missionControl, showDesktop, custom };

inline constexpr std::array<SideButtonPreset, 7> allSideButtonPresets{
    SideButtonPreset::passthrough,    SideButtonPreset::back,        SideButtonPreset::forward, SideButtonPreset::windowSwitcher,
    SideButtonPreset::missionControl, SideButtonPreset::showDesktop, SideButtonPreset::custom};

std::string_view toString(SideButtonPreset preset);
std::optional<SideButtonPreset> sideButtonPresetFromString(std::string_view raw);
std::string_view displayNameKey(SideButtonPreset preset);
std::string displayName(SideButtonPreset preset);
// The action the preset stands for; none for passthrough and custom.
std::optional<ActionModel> action(SideButtonPreset preset);

// Ready-made mappings for a whole mouse.
enum class ExternalMouseQuickPreset { classicOffice, logitechMX, sideButtonDraw };

inline constexpr std::array<ExternalMouseQuickPreset, 3> allExternalMouseQuickPresets{
    ExternalMouseQuickPreset::classicOffice, ExternalMouseQuickPreset::logitechMX, ExternalMouseQuickPreset::sideButtonDraw};

std::string_view toString(ExternalMouseQuickPreset preset);
std::optional<ExternalMouseQuickPreset> externalMouseQuickPresetFromString(std::string_view raw);
// The localization key of the preset's title; the caller looks it up.
std::string_view titleKey(ExternalMouseQuickPreset preset);

// Click actions of the mouse buttons 2 (middle) to 5 (extra thumb button) and whether each can
// start a stroke when held. No action: the button keeps its ordinary click.
struct SideButtonMappingConfig {
    std::optional<ActionModel> button2Action;
    std::optional<ActionModel> button3Action;
    std::optional<ActionModel> button4Action;
    std::optional<ActionModel> button5Action;
    bool useButton2ForGesture = false;
    bool useButton3ForGesture = false;
    bool useButton4ForGesture = false;
    bool useButton5ForGesture = false;

    static SideButtonMappingConfig quickPreset(ExternalMouseQuickPreset preset);
    bool hasAnyConfiguredActionOrGesture() const;
    // The preset the button's action corresponds to; numbers other than 2 to 4 read button 5.
    SideButtonPreset preset(int button) const;

    // Every key optional, every present key strict. Throws ConfigurationCodingError.
    static SideButtonMappingConfig decode(const nlohmann::json& json);
    // Action keys only for buttons with an action; the four flags always.
    nlohmann::json encode() const;

    bool operator==(const SideButtonMappingConfig&) const = default;
};

void to_json(nlohmann::json& json, const SideButtonMappingConfig& value);
void from_json(const nlohmann::json& json, SideButtonMappingConfig& value);

} // namespace morvane

template <>
struct std::hash<morvane::SideButtonMappingConfig> {
    std::size_t operator()(const morvane::SideButtonMappingConfig& value) const noexcept;
};
