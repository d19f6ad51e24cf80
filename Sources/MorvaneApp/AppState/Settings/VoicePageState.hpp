#pragma once

#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Voice/VoiceControlState.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

class SettingsEditSession;

// The voice page's only road to the two capabilities voice control needs. On this desktop the
// "microphone" is an audio capture source of the sound server, and "speech recognition" is the
// speech engine with its model installed; the platform's grants are asked as well.
struct VoicePermissionClient {
    std::function<bool()> microphoneGranted;
    std::function<bool()> speechGranted;
    std::function<void(std::function<void(bool)>)> microphone;
    std::function<void(std::function<void(bool)>)> speech;
    // Whether the speech model of a recognition language ("en-US") is installed; empty: all are.
    std::function<bool(std::string_view language)> languageInstalled;

    static VoicePermissionClient live();
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

namespace VoiceCapabilities {
// The sound server answers with a default capture source (bounded wait).
// Main thread only (the answer is kept for two seconds).
bool audioSourcePresent();
// The speech engine's acoustic model and dictionary are installed.
bool speechModelPresent();
} // namespace VoiceCapabilities

// The pure decisions of the voice page, kept apart from its widgets.
namespace VoicePageState {

// Why voice control may not be switched on (the localization key of the message), none when both
// capabilities are usable.
std::optional<std::string_view> enableRefusalKey(bool microphoneGranted, bool speechGranted);

// The subtitle under the page title.
std::string_view subtitleKey(bool pausedForRun, bool listeningOn, bool storedEnabled);

enum class Tone { label, secondary, orange, red };

struct AIStatus {
    std::string_view key;
    Tone tone = Tone::secondary;
    // The "Configure AI Service" button draws the eye only when AI is wanted but not ready.
    bool emphasizeButton = false;
    bool formatsModelName = false;
};
AIStatus aiStatus(bool privacyDeniesVoiceAI, bool storedPreferLLM, bool effectivePreferLLM, bool aiReady);

struct PermissionLine {
    std::string_view key;
    // What to install or plug in; none when the capability is usable.
    std::optional<std::string_view> hintKey;
    bool granted = false;
};
PermissionLine microphoneLine(bool granted);
PermissionLine speechLine(bool granted);
// The same for the chosen recognition language: a language whose model is missing is not usable,
// and the hint names the Debian package that adds it, or says that Debian has none.
PermissionLine speechLine(bool granted, std::string_view language, bool languageInstalled);
// The Debian package with the speech model of a recognition language; none where Debian has none.
std::optional<std::string_view> languagePackage(std::string_view language);

// The trigger mode the pop-up shows: push-to-talk has no item and shows as wake word.
VoiceTriggerMode shownMode(VoiceTriggerMode mode);
// The recognition languages of the pop-up, in order; an unknown code shows the first.
inline constexpr std::string_view languageCodes[] = {"zh-CN", "en-US", "zh-TW", "ja-JP"};
std::size_t languageIndex(std::string_view code);

// The wake word submitted for a field's text: trimmed, the default when nothing is left.
std::string submittedWakeWord(std::string_view text, std::string_view defaultWakeWord);

// The effective values: the session's draft while a write of the key is pending, else stored.
bool effectiveBool(const SettingsEditSession* session, std::string_view key, bool stored);
std::string effectiveString(const SettingsEditSession* session, std::string_view key, const std::string& stored);
VoiceTriggerMode effectiveMode(const SettingsEditSession* session, VoiceTriggerMode stored);

} // namespace VoicePageState

} // namespace morvane::app
