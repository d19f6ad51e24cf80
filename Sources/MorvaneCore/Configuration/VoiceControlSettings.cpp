/*
 * Holds the voice control settings' text forms, their starting values and their JSON form.
 * Decoding starts from a default-constructed value and overwrites the fields whose keys are
 * present, while encoding writes every field. The default wake word comes from a fixed language
 * table, not the interface language, and factoryFor may replace it together with the language.
 */
#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"

#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Foundation/Support/HashCombine.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

using namespace ConfigurationCoding;

namespace {

// The rows name no enumerator, so position alone ties them to the enum: keep its declaration
// order. The first string is stored in configurations, the second is a localization key.
constexpr RawStringCatalog<VoiceTriggerMode, 3> triggerModes{{{
    {"alwaysListening", "voice.trigger_mode.always"},
    {"wakeWord", "voice.trigger_mode.wake_word"},
    {"pushToTalk", "voice.trigger_mode.push_to_talk"},
}}};

} // namespace

std::string_view toString(VoiceTriggerMode mode) { return triggerModes.raw(mode); }
std::optional<VoiceTriggerMode> voiceTriggerModeFromString(std::string_view raw) { return triggerModes.parse(raw); }
std::string_view displayNameKey(VoiceTriggerMode mode) { return triggerModes.displayKey(mode); }
std::string displayName(VoiceTriggerMode mode) { return L10n::tr(displayNameKey(mode)); }

// Looked up once, on the first call, and kept for the life of the process. Every
// default-constructed VoiceControlSettings copies it.
const std::string& VoiceControlSettings::defaultWakeWord() {
    // Asked at every start, whatever language is shown.
    static const std::string word(LocalizationTables::textIn(LocalizationTables::zhHansPairs(), "voice.default_wake_word").value_or(""));
    return word;
}

VoiceControlSettings VoiceControlSettings::factoryFor(const std::function<bool(const std::string& locale)>& hasModel) {
    VoiceControlSettings settings;
    // The empty check must come first, because calling an empty std::function throws. Without a
    // predicate the defaults stand.
    if (!hasModel || hasModel(settings.language)) return settings;
    constexpr std::string_view english = "en-US";
    if (!hasModel(std::string(english))) return settings;
    const auto found = LocalizationTables::textIn(LocalizationTables::enPairs(), "voice.default_wake_word");
    // The word is found before anything is assigned, so language and wake word change together or
    // not at all.
    if (!found) return settings;
    settings.language = std::string(english);
    settings.wakeWord = std::string(*found);
    return settings;
}

VoiceControlSettings VoiceControlSettings::decode(const nlohmann::json& json) {
    requireObject(json);
    VoiceControlSettings v;
    readIfPresent(json, "isEnabled", [&](const Json& j) { v.isEnabled = decodeBool(j); });
    readIfPresent(json, "triggerMode", [&](const Json& j) { v.triggerMode = decodeRawValue<VoiceTriggerMode>(j, voiceTriggerModeFromString); });
    readIfPresent(json, "wakeWord", [&](const Json& j) { v.wakeWord = decodeString(j); });
    readIfPresent(json, "language", [&](const Json& j) { v.language = decodeString(j); });
    readIfPresent(json, "showVoiceHUD", [&](const Json& j) { v.showVoiceHUD = decodeBool(j); });
    readIfPresent(json, "preferLLMIntent", [&](const Json& j) { v.preferLLMIntent = decodeBool(j); });
    readIfPresent(json, "wakeWordFuzzyMatch", [&](const Json& j) { v.wakeWordFuzzyMatch = decodeBool(j); });
    readIfPresent(json, "customAppAliases", [&](const Json& j) { v.customAppAliases = decodeStringMap(j); });
    return v;
}

// The keys must match those in decode exactly: a key that differs would be skipped on reading and
// its field would silently return to the default.
nlohmann::json VoiceControlSettings::encode() const {
    Json j = Json::object();
    j["isEnabled"] = isEnabled;
    j["triggerMode"] = toString(triggerMode);
    j["wakeWord"] = wakeWord;
    j["language"] = language;
    j["showVoiceHUD"] = showVoiceHUD;
    j["preferLLMIntent"] = preferLLMIntent;
    j["wakeWordFuzzyMatch"] = wakeWordFuzzyMatch;
    j["customAppAliases"] = customAppAliases;
    return j;
}

void to_json(nlohmann::json& json, const VoiceControlSettings& value) { json = value.encode(); }
// Decoding finishes before the assignment, so a throw leaves the target as it was.
void from_json(const nlohmann::json& json, VoiceControlSettings& value) { value = VoiceControlSettings::decode(json); }

} // namespace morvane

std::size_t std::hash<morvane::VoiceControlSettings>::operator()(const morvane::VoiceControlSettings& v) const noexcept {
    morvane::HashCombine h;
    // Covers the same eight fields that equality compares. The alias map is ordered by key, so
    // equal maps are added in the same sequence.
    h.add(v.isEnabled).add(v.triggerMode).add(v.wakeWord).add(v.language).add(v.showVoiceHUD).add(v.preferLLMIntent);
    h.add(v.wakeWordFuzzyMatch).add(v.customAppAliases);
    return h.value;
}
