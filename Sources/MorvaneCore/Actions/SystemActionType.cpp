#include "MorvaneCore/Actions/SystemActionType.hpp"

#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

constexpr RawStringCatalog<SystemActionType, 25> kCatalog{{{
    {"volumeUp", "action.system.volume_up"},
    {"volumeDown", "action.system.volume_down"},
    {"volumeMute", "action.system.volume_mute"},
    {"brightnessUp", "action.system.brightness_up"},
    {"brightnessDown", "action.system.brightness_down"},
    {"mediaPlayPause", "action.system.media_play_pause"},
    {"mediaNext", "action.system.media_next"},
    {"mediaPrev", "action.system.media_prev"},
    {"lockScreen", "action.system.lock_screen"},
    {"sleepDisplay", "action.system.sleep_display"},
    {"sleepSystem", "action.system.sleep_system"},
    {"missionControl", "action.system.mission_control"},
    {"showDesktop", "action.system.show_desktop"},
    {"launchpad", "action.system.launchpad"},
    {"screenshot", "action.system.screenshot"},
    {"switchToPreviousApp", "action.system.switch_prev_app"},
    {"switchToPreviousWindow", "action.system.switch_prev_win"},
    {"hideActiveApp", "action.system.hide_active"},
    {"quitActiveApp", "action.system.quit_active"},
    {"switchSpaceLeft", "action.system.switch_space_left"},
    {"switchSpaceRight", "action.system.switch_space_right"},
    {"volumeMuteOn", "action.system.mute_on"},
    {"volumeMuteOff", "action.system.mute_off"},
    {"showWindowSwitcher", "action.system.show_window_switcher"},
    {"showSameAppWindowSwitcher", "action.system.show_same_app_window_switcher"}
}}};

constexpr auto kAllCases = kCatalog.allCases();

} // namespace

std::string_view toString(SystemActionType value) { return kCatalog.raw(value); }
std::optional<SystemActionType> systemActionTypeFromString(std::string_view raw) { return kCatalog.parse(raw); }
const std::array<SystemActionType, 25>& allSystemActionTypes() { return kAllCases; }
std::string displayName(SystemActionType value) { return L10n::tr(kCatalog.displayKey(value)); }

void to_json(nlohmann::json& json, SystemActionType value) { json = std::string(toString(value)); }

void from_json(const nlohmann::json& json, SystemActionType& value) {
    value = ActionJSONReader::rawValue(json, "", systemActionTypeFromString, "SystemActionType");
}

} // namespace morvane
