#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// How voice listening is started.
enum class VoiceTriggerMode { alwaysListening, wakeWord, pushToTalk };

inline constexpr std::array<VoiceTriggerMode, 3> allVoiceTriggerModes{VoiceTriggerMode::alwaysListening, VoiceTriggerMode::wakeWord,
                                                                      VoiceTriggerMode::pushToTalk};

std::string_view toString(VoiceTriggerMode mode);
// Case-sensitive.
std::optional<VoiceTriggerMode> voiceTriggerModeFromString(std::string_view raw);
std::string_view displayNameKey(VoiceTriggerMode mode);
std::string displayName(VoiceTriggerMode mode);

// The user's choices for voice control. A default-constructed value holds the defaults.
struct VoiceControlSettings {
    bool isEnabled = false;
    VoiceTriggerMode triggerMode = VoiceTriggerMode::pushToTalk;
    std::string wakeWord = defaultWakeWord();
    // Locale identifier of the speech recognition.
    std::string language = "zh-CN";
    bool showVoiceHUD = true;
    bool preferLLMIntent = false;
    bool wakeWordFuzzyMatch = true;
    // Spoken alias → application, beside the parser's built-in aliases.
    std::map<std::string, std::string> customAppAliases;

    // One fixed text whatever the interface language: the Simplified Chinese text of
    // "voice.default_wake_word".
    static const std::string& defaultWakeWord();
    // The settings a new configuration starts with where speech models are what `hasModel` says
    // (by locale identifier): the defaults while the default recognition language has a model;
    // else, with an English model installed, English with the English wake word ("Fenro"), which
    // that model can hear. Stored configurations are never changed by it.
    static VoiceControlSettings factoryFor(const std::function<bool(const std::string& locale)>& hasModel);

    // Every key optional, every present key strict. Throws ConfigurationCodingError.
    static VoiceControlSettings decode(const nlohmann::json& json);
    nlohmann::json encode() const;

    bool operator==(const VoiceControlSettings&) const = default;
};

void to_json(nlohmann::json& json, const VoiceControlSettings& value);
void from_json(const nlohmann::json& json, VoiceControlSettings& value);

} // namespace morvane

template <>
struct std::hash<morvane::VoiceControlSettings> {
    std::size_t operator()(const morvane::VoiceControlSettings& value) const noexcept;
};
