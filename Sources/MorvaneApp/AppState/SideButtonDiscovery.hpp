#pragma once

#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <array>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

// Decides, once per user, whether to nudge someone who pressed a side button nothing is set up
// for. After one nudge (or its dismissal) it never agrees again.
struct SideButtonDiscoveryGuide {
    SideButtonDiscoveryGuide() = delete;
    static constexpr std::string_view shownDefaultsKey = "fenro.sidebutton.discovery_nudge_shown_v1";

    static bool shouldPresent(int buttonNumber, const AppConfig& config, bool isEnabled, bool isPracticeActive,
                              bool alreadyShown, std::optional<std::string_view> frontmostBundleId,
                              std::optional<std::string_view> frontmostProcessName,
                              std::optional<std::string_view> frontmostExecutableName);
    // The same with `alreadyShown` read from `defaults`; a true answer has already been stored.
    static bool consumeIfEligible(int buttonNumber, const AppConfig& config, bool isEnabled, bool isPracticeActive,
                                  std::optional<std::string_view> frontmostBundleId,
                                  std::optional<std::string_view> frontmostProcessName,
                                  std::optional<std::string_view> frontmostExecutableName, platform::UserDefaults& defaults);
    static void markDismissed(platform::UserDefaults& defaults);
};

// One configurable mouse button (2 middle, 3 and 4 thumb back and forward, 5 extra thumb).
struct SideButtonSetting {
    int number = 0;
    std::optional<ActionModel> SideButtonMappingConfig::*action = nullptr;
    bool SideButtonMappingConfig::*gesture = nullptr;

    std::optional<ActionModel>& actionIn(AppConfig& config) const { return config.sideButtons.*action; }
    const std::optional<ActionModel>& actionIn(const AppConfig& config) const { return config.sideButtons.*action; }
    bool& gestureIn(AppConfig& config) const { return config.sideButtons.*gesture; }

    // 3, 4, 5, then 2.
    static const std::array<SideButtonSetting, 4>& all();
    static std::string title(int number);
    static std::string alertTitle(int number);
    // The entry named "button<number>" exactly.
    static std::optional<SideButtonSetting> lookup(std::optional<std::string_view> identifier);
    // The settings change of the button's action, expecting the action the page read (none included).
    static SettingsChange change(const SideButtonSetting& entry, std::optional<ActionModel> oldAction, std::optional<ActionModel> newAction);

    bool operator==(const SideButtonSetting&) const = default;
};

} // namespace morvane::app
