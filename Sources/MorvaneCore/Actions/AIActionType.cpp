/*
 * Ties each AI action kind to its raw string, its localisation key and its JSON form through one
 * catalog. Encoding and decoding both go through that catalog, so changing a raw string makes JSON
 * written with the former one fail to decode.
 */
#include "MorvaneCore/Actions/AIActionType.hpp"

#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

namespace morvane {
namespace {

// The entries name no enumerator, so position links them: keep them in the declaration order of
// AIActionType, and raise the count with every added kind.
constexpr RawStringCatalog<AIActionType, 8> kCatalog{{{
    {"circleToSearch", "action.ai.circle_search"},
    {"explainSelection", "action.ai.explain_selection"},
    {"translateSelection", "action.ai.translate_selection"},
    {"summarizeContent", "action.ai.summarize_content"},
    {"calculateSelection", "action.ai.calculate_selection"},
    {"cursorCapsule", "action.ai.cursor_capsule"},
    {"shortcutHelper", "action.ai.shortcut_helper"},
    {"customPrompt", "action.ai.custom_prompt"}
}}};

constexpr auto kAllCases = kCatalog.allCases();

} // namespace

std::string_view toString(AIActionType value) { return kCatalog.raw(value); }
std::optional<AIActionType> aiActionTypeFromString(std::string_view raw) { return kCatalog.parse(raw); }
const std::array<AIActionType, 8>& allAIActionTypes() { return kAllCases; }
std::string displayName(AIActionType value) { return L10n::tr(kCatalog.displayKey(value)); }

const std::array<AIActionType, 2>& availableAIActionTypes() {
    // Static storage keeps the returned reference valid after the call.
    static constexpr std::array<AIActionType, 2> kAvailable{AIActionType::shortcutHelper, AIActionType::customPrompt};
    return kAvailable;
}

bool isAvailable(AIActionType value) {
    for (AIActionType offered : availableAIActionTypes()) {
        if (offered == value) return true;
    }
    return false;
}

void to_json(nlohmann::json& json, AIActionType value) { json = std::string(toString(value)); }

// Passes the exact-match parser to the reader, so a kind that is not currently offered still
// decodes; isAvailable is a separate question.
void from_json(const nlohmann::json& json, AIActionType& value) {
    value = ActionJSONReader::rawValue(json, "", aiActionTypeFromString, "AIActionType");
}

} // namespace morvane
