#include "MorvaneCore/Configuration/AppConfig.hpp"

#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

namespace {

AppConfig decodeObject(const Json& json) {
    requireObject(json);
    AppConfig config;
    readIfPresent(json, "general", [&](const Json& j) { config.general = GeneralSettings::decode(j); });
    readIfPresent(json, "windowSwitcher", [&](const Json& j) { config.windowSwitcher = WindowSwitcherConfig::decode(j); });
    readIfPresent(json, "ai", [&](const Json& j) { config.ai = AIConfig::decode(j); });
    readIfPresent(json, "voice", [&](const Json& j) { config.voice = VoiceControlSettings::decode(j); });
    readIfPresent(json, "profiles", [&](const Json& list) {
        if (!list.is_array()) typeMismatch("an array", list);
        config.profiles.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            readValue(std::to_string(i), list[i], [&](const Json& p) { config.profiles.push_back(AppProfile::decode(p)); });
        }
    });
    readIfPresent(json, "sideButtons", [&](const Json& j) { config.sideButtons = SideButtonMappingConfig::decode(j); });
    readIfPresent(json, "defaultCatalogVersion", [&](const Json& j) { config.defaultCatalogVersion = decodeInt64(j); });
    return config;
}

} // namespace

std::expected<AppConfig, ConfigurationCodingError> AppConfig::decode(const nlohmann::json& json) {
    try {
        return decodeObject(json);
    } catch (const ConfigurationCodingError& error) {
        return std::unexpected(error);
    } catch (const std::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::dataCorrupted, "", error.what()));
    }
}

std::expected<AppConfig, ConfigurationCodingError> AppConfig::decodeText(std::string_view text) {
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::dataCorrupted, "",
                                                        "The given data was not valid JSON."));
    }
    return decode(json);
}

std::expected<nlohmann::json, ConfigurationCodingError> AppConfig::encode() const {
    try {
        Json profileList = Json::array();
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            profileList.push_back(writeValue("profiles." + std::to_string(i), [&] { return profiles[i].encode(); }));
        }
        Json j = Json::object();
        j["defaultCatalogVersion"] = defaultCatalogVersion;
        j["general"] = writeValue("general", [&] { return general.encode(); });
        j["windowSwitcher"] = writeValue("windowSwitcher", [&] { return windowSwitcher.encode(); });
        j["ai"] = writeValue("ai", [&] { return ai.encode(); });
        j["voice"] = writeValue("voice", [&] { return voice.encode(); });
        j["profiles"] = std::move(profileList);
        j["sideButtons"] = writeValue("sideButtons", [&] { return sideButtons.encode(); });
        return j;
    } catch (const ConfigurationCodingError& error) {
        return std::unexpected(error);
    } catch (const std::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "", error.what()));
    }
}

std::expected<std::string, ConfigurationCodingError> AppConfig::encodeText() const {
    auto json = encode();
    if (!json) return std::unexpected(json.error());
    try {
        return json->dump();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "", error.what()));
    }
}

void to_json(nlohmann::json& json, const AppConfig& value) {
    auto encoded = value.encode();
    if (!encoded) throw encoded.error();
    json = std::move(*encoded);
}

void from_json(const nlohmann::json& json, AppConfig& value) { value = decodeObject(json); }

} // namespace morvane

std::size_t std::hash<morvane::AppConfig>::operator()(const morvane::AppConfig& c) const noexcept {
    morvane::HashCombine h;
    h.add(c.defaultCatalogVersion).add(c.general).add(c.windowSwitcher).add(c.ai).add(c.voice).add(c.profiles).add(c.sideButtons);
    return h.value;
}
