/*
 * Builds gesture rules from parts or from JSON and writes them back. Both ways in end with the
 * same step: an explicit custom-name mark is kept, and a lacking one is inferred from the name,
 * pattern, trigger and action. Encoding writes both optional keys too, so its output can be read
 * back without that inference. The JSON hooks only delegate to decode and encode.
 */
#include "MorvaneCore/Configuration/GestureRule.hpp"

#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Configuration/NestedDecoding.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

GestureRule GestureRule::make(UUID id, std::string name, std::string pattern, GestureType gestureType, ActionModel action,
                              bool isEnabled, std::optional<bool> nameIsCustom) {
    // The inference reads the four values that the next statement moves from, so it has to run
    // first.
    const bool custom = nameIsCustom ? *nameIsCustom : inferNameIsCustom(name, pattern, gestureType, action);
    return GestureRule{id, std::move(name), std::move(pattern), std::move(gestureType), std::move(action), isEnabled, custom};
}

GestureRule GestureRule::decode(const nlohmann::json& json) {
    requireObject(json);
    GestureRule rule;
    readRequired(json, "id", [&](const Json& j) { rule.id = decodeUUID(j); });
    readRequired(json, "name", [&](const Json& j) { rule.name = decodeString(j); });
    readRequired(json, "pattern", [&](const Json& j) { rule.pattern = decodeString(j); });
    readRequired(json, "gestureType", [&](const Json& j) { rule.gestureType = decodeGestureType(j); });
    readRequired(json, "action", [&](const Json& j) { rule.action = decodeAction(j); });
    readIfPresent(json, "isEnabled", [&](const Json& j) { rule.isEnabled = decodeBool(j); });
    // Kept optional so that a stored false differs from an absent key: false is taken as it is,
    // while absence starts the inference, which needs the four fields read above.
    std::optional<bool> nameIsCustom;
    readIfPresent(json, "nameIsCustom", [&](const Json& j) { nameIsCustom = decodeBool(j); });
    rule.nameIsCustom = nameIsCustom ? *nameIsCustom : inferNameIsCustom(rule.name, rule.pattern, rule.gestureType, rule.action);
    return rule;
}

nlohmann::json GestureRule::encode() const {
    Json j = Json::object();
    j["id"] = id.uuidString();
    j["name"] = name;
    j["pattern"] = pattern;
    j["gestureType"] = gestureType;
    j["action"] = action;
    j["isEnabled"] = isEnabled;
    j["nameIsCustom"] = nameIsCustom;
    return j;
}

void to_json(nlohmann::json& json, const GestureRule& value) { json = value.encode(); }
void from_json(const nlohmann::json& json, GestureRule& value) { value = GestureRule::decode(json); }

} // namespace morvane

// A field added to the struct joins the defaulted equality by itself, but takes part in the hash
// only when it is added here.
std::size_t std::hash<morvane::GestureRule>::operator()(const morvane::GestureRule& r) const noexcept {
    morvane::HashCombine h;
    h.add(r.id).add(r.name).add(r.pattern).add(r.gestureType).add(r.action).add(r.isEnabled).add(r.nameIsCustom);
    return h.value;
}
