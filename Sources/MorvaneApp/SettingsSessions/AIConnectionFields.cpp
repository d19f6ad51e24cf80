/*
 * Moves the AI connection between a whole AIConfig and the text the page edits, and reads and
 * writes the page's switches in the same config. An edit starts as a copy of the config, is merged
 * with what the store holds by then, and goes back through apply(). Nothing here keeps state or
 * saves.
 */
#include "MorvaneApp/SettingsSessions/AIConnectionFields.hpp"

#include "MorvaneCore/Actions/AIActionType.hpp"

namespace morvane::app {

AIConnectionFields::AIConnectionFields(const AIConfig& config)
    : wireProtocol(config.wireProtocol), endpoint(config.endpoint), modelName(config.modelName), apiKey(config.apiKey),
      proxyURL(config.proxyURL) {}

AIConfig AIConnectionFields::apply(AIConfig config) const {
    config.wireProtocol = wireProtocol;
    config.endpoint = endpoint;
    config.modelName = modelName;
    config.apiKey = apiKey;
    config.proxyURL = proxyURL;
    return config;
}

const std::array<AIConnectionFields::TextField, 4>& AIConnectionFields::mergeKeyPaths() {
    static const std::array<TextField, 4> paths{&AIConnectionFields::endpoint, &AIConnectionFields::modelName, &AIConnectionFields::apiKey,
                                                &AIConnectionFields::proxyURL};
    return paths;
}

// With base endpoint "a" and stored "c", a user's "b" stays "b", while an untouched "a" becomes
// "c". The protocol is no string, so it is compared apart from the key paths.
AIConnectionFields AIConnectionFields::merged(const AIConnectionFields& base, const AIConnectionFields& stored, bool explicitClear) const {
    AIConnectionFields result = *this;
    if (wireProtocol == base.wireProtocol) result.wireProtocol = stored.wireProtocol;
    for (const TextField field : mergeKeyPaths()) {
        if (this->*field != base.*field) continue;
        // An explicit clear over an already empty key looks untouched; without this line a key
        // stored meanwhile would come back.
        if (field == &AIConnectionFields::apiKey && explicitClear) continue;
        result.*field = stored.*field;
    }
    return result;
}

std::optional<RuntimePrivacy::Field> privacyField(AISettingsFlag flag) {
    switch (flag) {
    case AISettingsFlag::circleSearch: return RuntimePrivacy::Field::circleSearch;
    case AISettingsFlag::assistants: return RuntimePrivacy::Field::assistants;
    case AISettingsFlag::proxy: return std::nullopt;
    case AISettingsFlag::consent: return RuntimePrivacy::Field::transfer;
    }
    return std::nullopt;
}

void apply(AISettingsFlag flag, bool on, AIConfig& config) {
    switch (flag) {
    case AISettingsFlag::circleSearch:
        config.enableCircleSearch = on;
        // Derived after the switch is written, so the new value counts.
        config.isEnabled = config.featureSwitchesOn();
        break;
    case AISettingsFlag::assistants:
        config.enableAIAssistants = on;
        config.isEnabled = config.featureSwitchesOn();
        break;
    case AISettingsFlag::proxy:
        // Compared before the next assignment overwrites the old value; setting the proxy to what
        // it already is keeps the consent.
        if (on != config.isProxyEnabled) config.hasAcknowledgedDataTransfer = false;
        config.isProxyEnabled = on;
        break;
    case AISettingsFlag::consent: config.hasAcknowledgedDataTransfer = on; break;
    }
}

bool value(AISettingsFlag flag, const AIConfig& config) {
    switch (flag) {
    // A feature switch shows what the program does with it: off while AI as a whole is off.
    case AISettingsFlag::circleSearch: return config.isEnabled && config.enableCircleSearch;
    case AISettingsFlag::assistants: return config.isEnabled && config.enableAIAssistants;
    case AISettingsFlag::proxy: return config.isProxyEnabled;
    case AISettingsFlag::consent: return config.hasAcknowledgedDataTransfer;
    }
    return false;
}

} // namespace morvane::app
