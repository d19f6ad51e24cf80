#include "MorvaneCore/Actions/SemanticActionType.hpp"

#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

constexpr RawStringCatalog<SemanticActionType, 8> kCatalog{{{
    {"navigateBack", "action.semantic.navigate_back"},
    {"navigateForward", "action.semantic.navigate_forward"},
    {"search", "action.semantic.search"},
    {"closeTabOrWindow", "action.semantic.close_tab_or_window"},
    {"closeTab", "action.semantic.close_tab"},
    {"closeWindow", "action.semantic.close_window"},
    {"closeAllAppWindows", "action.semantic.close_all_app_windows"},
    {"quitApp", "action.semantic.quit_app"}
}}};

constexpr auto kAllCases = kCatalog.allCases();

} // namespace

std::string_view toString(SemanticActionType value) { return kCatalog.raw(value); }
std::optional<SemanticActionType> semanticActionTypeFromString(std::string_view raw) { return kCatalog.parse(raw); }
const std::array<SemanticActionType, 8>& allSemanticActionTypes() { return kAllCases; }
std::string displayName(SemanticActionType value) { return L10n::tr(kCatalog.displayKey(value)); }

void to_json(nlohmann::json& json, SemanticActionType value) { json = std::string(toString(value)); }

void from_json(const nlohmann::json& json, SemanticActionType& value) {
    value = ActionJSONReader::rawValue(json, "", semanticActionTypeFromString, "SemanticActionType");
}

} // namespace morvane
