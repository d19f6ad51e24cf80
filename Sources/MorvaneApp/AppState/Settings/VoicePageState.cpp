#include "MorvaneApp/AppState/Settings/VoicePageState.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "Platform/Pulse/PulseAudioInput.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"

#include <chrono>
#include <utility>

namespace morvane::app {

namespace VoiceCapabilities {

bool audioSourcePresent() {
    // One refresh of the page asks several times; the sound server is asked at most every two
    // seconds, so the page never waits on it more than once per refresh.
    using Clock = std::chrono::steady_clock;
    static std::optional<std::pair<Clock::time_point, bool>> last;
    const auto now = Clock::now();
    if (last && now - last->first < std::chrono::seconds(2)) return last->second;
    platform::PulseAudioInput::Options options;
    options.timeoutSeconds = 0.3;
    platform::PulseAudioInput input(options);
    const bool present = input.inputFormat().channels > 0;
    last = std::pair{now, present};
    return present;
}

bool speechModelPresent() {
    // The engine is there when any recognition language can be heard; the page asks for the
    // chosen one (languageInstalled).
    for (std::string_view code : VoicePageState::languageCodes) {
        if (platform::OnDeviceSpeechRecognizer::hasModel(std::string(code))) return true;
    }
    return false;
}

} // namespace VoiceCapabilities

VoicePermissionClient VoicePermissionClient::live() {
    VoicePermissionClient client;
    client.microphoneGranted = [] { return PermissionManager::shared().isMicrophoneGranted() && VoiceCapabilities::audioSourcePresent(); };
    client.speechGranted = [] { return PermissionManager::shared().isSpeechRecognitionGranted() && VoiceCapabilities::speechModelPresent(); };
    // A request asks the platform's grant, then whether the capability is really there: nothing
    // can be granted into existence, so a missing source or model answers no.
    client.microphone = [](std::function<void(bool)> completion) {
        PermissionManager::shared().requestMicrophone([completion = std::move(completion)](bool granted) {
            if (completion) completion(granted && VoiceCapabilities::audioSourcePresent());
        });
    };
    client.languageInstalled = [](std::string_view language) { return platform::OnDeviceSpeechRecognizer::hasModel(std::string(language)); };
    client.speech = [](std::function<void(bool)> completion) {
        PermissionManager::shared().requestSpeechRecognition([completion = std::move(completion)](bool granted) {
            if (completion) completion(granted && VoiceCapabilities::speechModelPresent());
        });
    };
    return client;
}

namespace VoicePageState {

std::optional<std::string_view> enableRefusalKey(bool microphoneGranted, bool speechGranted) {
    if (!microphoneGranted) return "voice.error.mic_guidance";
    if (!speechGranted) return "voice.error.speech_guidance";
    return std::nullopt;
}

std::string_view subtitleKey(bool pausedForRun, bool listeningOn, bool storedEnabled) {
    if (pausedForRun && storedEnabled) return "voice.settings_paused";
    if (!listeningOn && storedEnabled) return "voice.globally_paused";
    return "voice.subtitle";
}

AIStatus aiStatus(bool privacyDeniesVoiceAI, bool storedPreferLLM, bool effectivePreferLLM, bool aiReady) {
    const bool wanted = !privacyDeniesVoiceAI && effectivePreferLLM;
    if (privacyDeniesVoiceAI && storedPreferLLM) return {"voice.ai_runtime_paused", Tone::orange, false, false};
    if (!wanted) return {"voice.ai_local_only", Tone::secondary, false, false};
    if (aiReady) return {"voice.ai_configured", Tone::label, false, true};
    return {"voice.ai_not_configured", Tone::orange, true, false};
}

PermissionLine microphoneLine(bool granted) {
    if (granted) return {"voice.mic_granted", std::nullopt, true};
    return {"voice.mic_denied", "voice.mic_missing_hint", false};
}

PermissionLine speechLine(bool granted) {
    if (granted) return {"voice.speech_granted", std::nullopt, true};
    return {"voice.speech_denied", "voice.speech_missing_hint", false};
}

PermissionLine speechLine(bool granted, std::string_view language, bool languageInstalled) {
    if (!granted) return speechLine(false);
    if (languageInstalled) return speechLine(true);
    return {"voice.speech_language_missing",
            languagePackage(language) ? std::string_view("voice.speech_missing_hint") : std::string_view("voice.speech_language_no_package"), false};
}

std::optional<std::string_view> languagePackage(std::string_view language) {
    if (language == "en-US") return "pocketsphinx-en-us";
    return std::nullopt;
}

VoiceTriggerMode shownMode(VoiceTriggerMode mode) { return mode == VoiceTriggerMode::pushToTalk ? VoiceTriggerMode::wakeWord : mode; }

std::size_t languageIndex(std::string_view code) {
    for (std::size_t i = 0; i < std::size(languageCodes); ++i) {
        if (languageCodes[i] == code) return i;
    }
    return 0;
}

std::string submittedWakeWord(std::string_view text, std::string_view defaultWakeWord) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return std::string(defaultWakeWord);
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

bool effectiveBool(const SettingsEditSession* session, std::string_view key, bool stored) {
    if (session && session->hasPendingWrite(key)) {
        if (auto draft = session->draftValue<bool>(key)) return *draft;
    }
    return stored;
}

std::string effectiveString(const SettingsEditSession* session, std::string_view key, const std::string& stored) {
    if (session && session->hasPendingWrite(key)) {
        if (auto draft = session->draftValue<std::string>(key)) return *draft;
    }
    return stored;
}

VoiceTriggerMode effectiveMode(const SettingsEditSession* session, VoiceTriggerMode stored) {
    if (session && session->hasPendingWrite("triggerMode")) {
        if (auto draft = session->draftValue<VoiceTriggerMode>("triggerMode")) return *draft;
    }
    return stored;
}

} // namespace VoicePageState

} // namespace morvane::app
