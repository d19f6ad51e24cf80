#include "MorvaneCore/Configuration/AIConfig.hpp"

#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

namespace {

constexpr RawStringCatalog<AIWireProtocol, 2> wireProtocols{{{{"chatCompletions", ""}, {"responses", ""}}}};

} // namespace

std::string_view toString(AIWireProtocol value) { return wireProtocols.raw(value); }
std::optional<AIWireProtocol> aiWireProtocolFromString(std::string_view raw) { return wireProtocols.parse(raw); }

bool AIConfig::hasSameConnection(const AIConfig& other) const {
    return wireProtocol == other.wireProtocol && endpoint == other.endpoint && modelName == other.modelName &&
           apiKey == other.apiKey && credentialReference == other.credentialReference && proxyURL == other.proxyURL &&
           isProxyEnabled == other.isProxyEnabled;
}

bool AIConfig::credentialIsUnavailable() const {
    return credentialReference && !credentialReference->empty() && apiKey.empty();
}

bool AIConfig::featureSwitchesOn() const {
    return enableAIAssistants || (enableCircleSearch && isAvailable(AIActionType::circleToSearch));
}

AIConfig AIConfig::decode(const nlohmann::json& json) {
    requireObject(json);
    AIConfig c;
    const auto boolean = [](bool& field) { return [&field](const Json& j) { field = decodeBool(j); }; };
    const auto text = [](std::string& field) { return [&field](const Json& j) { field = decodeString(j); }; };
    readIfPresent(json, "isEnabled", boolean(c.isEnabled));
    readIfPresent(json, "endpoint", text(c.endpoint));
    readIfPresent(json, "wireProtocol", [&](const Json& j) { c.wireProtocol = decodeRawValue<AIWireProtocol>(j, aiWireProtocolFromString); });
    readIfPresent(json, "modelName", text(c.modelName));
    readIfPresent(json, "apiKey", text(c.apiKey));
    readIfPresent(json, "credentialReference", [&](const Json& j) { c.credentialReference = decodeString(j); });
    readIfPresent(json, "proxyURL", text(c.proxyURL));
    readIfPresent(json, "isProxyEnabled", boolean(c.isProxyEnabled));
    readIfPresent(json, "hasAcknowledgedDataTransfer", boolean(c.hasAcknowledgedDataTransfer));
    readIfPresent(json, "temperature", [&](const Json& j) { c.temperature = decodeDouble(j); });
    readIfPresent(json, "enableCircleSearch", boolean(c.enableCircleSearch));
    readIfPresent(json, "enableAIAssistants", boolean(c.enableAIAssistants));
    readIfPresent(json, "includeBehaviorInAI", boolean(c.includeBehaviorInAI));
    readIfPresent(json, "legacyDefaultsMigrated", boolean(c.legacyDefaultsMigrated));
    return c;
}

nlohmann::json AIConfig::encode() const {
    Json j = Json::object();
    j["isEnabled"] = isEnabled;
    j["endpoint"] = endpoint;
    j["wireProtocol"] = toString(wireProtocol);
    j["modelName"] = modelName;
    j["apiKey"] = apiKey;
    if (credentialReference) j["credentialReference"] = *credentialReference;
    j["proxyURL"] = proxyURL;
    j["isProxyEnabled"] = isProxyEnabled;
    j["hasAcknowledgedDataTransfer"] = hasAcknowledgedDataTransfer;
    j["temperature"] = writeValue("temperature", [&] { return encodeDouble(temperature); });
    j["enableCircleSearch"] = enableCircleSearch;
    j["enableAIAssistants"] = enableAIAssistants;
    j["includeBehaviorInAI"] = includeBehaviorInAI;
    j["legacyDefaultsMigrated"] = legacyDefaultsMigrated;
    return j;
}

bool AIConfig::isActionAllowed(const ActionModel& action) const {
    const auto* ai = action.as<ActionModel::AI>();
    if (!ai) return true;
    if (!isEnabled || !isAvailable(ai->kind)) return false;
    return ai->kind == AIActionType::circleToSearch ? enableCircleSearch : enableAIAssistants;
}

void to_json(nlohmann::json& json, const AIConfig& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, AIConfig& value) { value = AIConfig::decode(json); }

} // namespace morvane

std::size_t std::hash<morvane::AIConfig>::operator()(const morvane::AIConfig& c) const noexcept {
    morvane::HashCombine h;
    h.add(c.isEnabled).add(c.endpoint).add(toString(c.wireProtocol)).add(c.modelName).add(c.apiKey);
    h.add(c.credentialReference.has_value());
    if (c.credentialReference) h.add(*c.credentialReference);
    h.add(c.proxyURL).add(c.isProxyEnabled).add(c.hasAcknowledgedDataTransfer).add(c.temperature);
    h.add(c.enableCircleSearch).add(c.enableAIAssistants).add(c.includeBehaviorInAI).add(c.legacyDefaultsMigrated);
    return h.value;
}
