/*
 * Decides whether a side-button press earns the one-time nudge, and describes the configurable
 * buttons for the settings pages. shouldPresent is a decision over its arguments alone;
 * consumeIfEligible feeds it the stored flag and writes that flag when the answer is yes. The
 * button table ties a number to its fields in the mapping, and lookup, titles and changes all work
 * from that number.
 */
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <fmt/format.h>

namespace morvane::app {

bool SideButtonDiscoveryGuide::shouldPresent(int buttonNumber, const AppConfig& config, bool isEnabled, bool isPracticeActive,
                                             bool alreadyShown, std::optional<std::string_view> frontmostBundleId,
                                             std::optional<std::string_view> frontmostProcessName,
                                             std::optional<std::string_view> frontmostExecutableName) {
    // Only buttons 3 to 5 qualify: the middle button, 2, is configurable but never leads to a
    // nudge.
    if (buttonNumber < 3 || buttonNumber > 5 || !isEnabled || isPracticeActive || alreadyShown) return false;
    // The question covers the whole mapping and not the pressed button, so a press of 5 stays
    // silent when only 4 is set up.
    if (config.sideButtons.hasAnyConfiguredActionOrGesture()) return false;
    // Without a bundle identifier the exclusions are not consulted, even if a process or
    // executable name is known.
    if (frontmostBundleId && !frontmostBundleId->empty()) {
        // Being excluded from either feature is enough to suppress the nudge.
        for (auto feature : {AppExclusionFeature::sideButtons, AppExclusionFeature::mouseGestures}) {
            if (config.general.isFeatureIgnored(feature, frontmostBundleId, frontmostProcessName, frontmostExecutableName)) {
                return false;
            }
        }
    }
    return true;
}

bool SideButtonDiscoveryGuide::consumeIfEligible(int buttonNumber, const AppConfig& config, bool isEnabled,
                                                 bool isPracticeActive, std::optional<std::string_view> frontmostBundleId,
                                                 std::optional<std::string_view> frontmostProcessName,
                                                 std::optional<std::string_view> frontmostExecutableName,
                                                 platform::UserDefaults& defaults) {
    // A flag that was never stored reads as not shown.
    const bool alreadyShown = defaults.boolValue(shownDefaultsKey).value_or(false);
    if (!shouldPresent(buttonNumber, config, isEnabled, isPracticeActive, alreadyShown, frontmostBundleId,
                       frontmostProcessName, frontmostExecutableName)) {
        return false;
    }
    // Stored before the caller can show anything, so a second press finds the flag already set.
    markDismissed(defaults);
    return true;
}

// A failed write is only logged; consumeIfEligible answers true all the same.
void SideButtonDiscoveryGuide::markDismissed(platform::UserDefaults& defaults) {
    if (auto stored = defaults.setBool(shownDefaultsKey, true); !stored) {
        FenroLog::warning("SideButton", "could not remember that the side-button nudge was shown");
    }
}

// The member pointers let one entry reach its button's action and gesture flag in whichever
// AppConfig is passed to actionIn or gestureIn.
const std::array<SideButtonSetting, 4>& SideButtonSetting::all() {
    static const std::array<SideButtonSetting, 4> entries{{
        {3, &SideButtonMappingConfig::button3Action, &SideButtonMappingConfig::useButton3ForGesture},
        {4, &SideButtonMappingConfig::button4Action, &SideButtonMappingConfig::useButton4ForGesture},
        {5, &SideButtonMappingConfig::button5Action, &SideButtonMappingConfig::useButton5ForGesture},
        {2, &SideButtonMappingConfig::button2Action, &SideButtonMappingConfig::useButton2ForGesture},
    }};
    return entries;
}

// Numbers outside 2 to 5 get a generic text with the number filled in, so 7 still has a title.
std::string SideButtonSetting::title(int number) {
    switch (number) {
    case 2: return L10n::tr("general.sidebuttons.middle_button");
    case 3: return L10n::tr("general.sidebuttons.back_button");
    case 4: return L10n::tr("general.sidebuttons.forward_button");
    case 5: return L10n::tr("general.sidebuttons.extra_button");
    default: return L10n::tr("general.sidebuttons.button", number);
    }
}

std::string SideButtonSetting::alertTitle(int number) {
    switch (number) {
    case 2: return L10n::tr("general.sidekey.alert.middle_title");
    case 3: return L10n::tr("general.sidekey.alert.back_title");
    case 4: return L10n::tr("general.sidekey.alert.forward_title");
    case 5: return L10n::tr("general.sidekey.alert.extra_title");
    default: return L10n::tr("general.sidekey.alert.title", number);
    }
}

// Compares against names built from the table: "button4" finds entry 4, while "Button4",
// "button04" and "button6" find nothing, as does a missing identifier.
std::optional<SideButtonSetting> SideButtonSetting::lookup(std::optional<std::string_view> identifier) {
    if (!identifier) return std::nullopt;
    for (const auto& entry : all()) {
        if (*identifier == fmt::format("button{}", entry.number)) return entry;
    }
    return std::nullopt;
}

// Both actions may be empty: an empty new action clears the button, an empty old one means that
// none was set when the page read it.
SettingsChange SideButtonSetting::change(const SideButtonSetting& entry, std::optional<ActionModel> oldAction,
                                         std::optional<ActionModel> newAction) {
    const std::string key = fmt::format("sideButton{}Action", entry.number);
    // The key, "sideButton4Action" for entry 4, must be registered with exactly this optional
    // type, because the result is dereferenced unchecked.
    const auto field = *SettingFields::forKey<std::optional<ActionModel>>(key);
    // The outer optional says that an old value is expected at all, the inner one what it is.
    // Wrapping keeps "expects no action" distinct from "expects nothing in particular".
    return *SettingsChange::make<std::optional<ActionModel>>(nullptr, field, std::move(newAction), key,
                                                             std::optional<std::optional<ActionModel>>(std::move(oldAction)));
}

} // namespace morvane::app
