#include "MorvaneCore/Actions/WindowActionType.hpp"

#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

constexpr RawStringCatalog<WindowActionType, 31> kCatalog{{{
    {"maximize", "action.window.maximize"},
    {"leftHalf", "action.window.left_half"},
    {"rightHalf", "action.window.right_half"},
    {"topHalf", "action.window.top_half"},
    {"bottomHalf", "action.window.bottom_half"},
    {"topLeftQuarter", "action.window.top_left"},
    {"topRightQuarter", "action.window.top_right"},
    {"bottomLeftQuarter", "action.window.bottom_left"},
    {"bottomRightQuarter", "action.window.bottom_right"},
    {"center", "action.window.center"},
    {"nextDisplay", "action.window.next_display"},
    {"prevDisplay", "action.window.prev_display"},
    {"minimize", "action.window.minimize"},
    {"toggleFullScreen", "action.window.toggle_fullscreen"},
    {"closeWindow", "action.window.close_window"},
    {"closeAll", "action.window.close_all"},
    {"enterFullScreen", "action.window.enter_fullscreen"},
    {"exitFullScreen", "action.window.exit_fullscreen"},
    {"leftThird", "action.window.left_third"},
    {"centerThird", "action.window.center_third"},
    {"rightThird", "action.window.right_third"},
    {"leftTwoThirds", "action.window.left_two_thirds"},
    {"rightTwoThirds", "action.window.right_two_thirds"},
    {"topLeftSixth", "action.window.top_left_sixth"},
    {"topCenterSixth", "action.window.top_center_sixth"},
    {"topRightSixth", "action.window.top_right_sixth"},
    {"bottomLeftSixth", "action.window.bottom_left_sixth"},
    {"bottomCenterSixth", "action.window.bottom_center_sixth"},
    {"bottomRightSixth", "action.window.bottom_right_sixth"},
    {"restore", "action.window.restore"},
    {"almostMaximize", "action.window.almost_maximize"}
}}};

constexpr auto kAllCases = kCatalog.allCases();

} // namespace

std::string_view toString(WindowActionType value) { return kCatalog.raw(value); }
std::optional<WindowActionType> windowActionTypeFromString(std::string_view raw) { return kCatalog.parse(raw); }
const std::array<WindowActionType, 31>& allWindowActionTypes() { return kAllCases; }
std::string displayName(WindowActionType value) { return L10n::tr(kCatalog.displayKey(value)); }

void to_json(nlohmann::json& json, WindowActionType value) { json = std::string(toString(value)); }

void from_json(const nlohmann::json& json, WindowActionType& value) {
    value = ActionJSONReader::rawValue(json, "", windowActionTypeFromString, "WindowActionType");
}

} // namespace morvane
