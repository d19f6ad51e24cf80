#include "MorvaneCore/Voice/VoiceControlEnvironment.hpp"

#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/RuntimeStorage.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

namespace {

bool granted(platform::PermissionKind kind) {
    const auto permissions = platform::services()->permissions;
    return permissions && permissions->isGranted(kind);
}

void request(platform::PermissionKind kind, VoiceControlEnvironment::Completion completion) {
    const auto permissions = platform::services()->permissions;
    if (!permissions) {
        platform::MainLoop::shared().post([completion] { completion(false); });
        return;
    }
    permissions->requestAuthorization(kind, [completion](platform::AuthorizationStatus status) {
        platform::MainLoop::shared().post([completion, status] { completion(status == platform::AuthorizationStatus::authorized); });
    });
}

std::shared_ptr<const AppConfig> configuration() { return ConfigManager::shared().configSnapshot(); }

} // namespace

VoiceControlEnvironment VoiceControlEnvironment::live() {
    const bool testProcess = RuntimeStorage::isTestProcess();
    // Recognition runs on this machine for the languages with an installed model; the others
    // answer that no recogniser is available. Microphone capture through the sound server is not
    // part of this build yet: starting it answers that no microphone input is available.
    auto language = std::make_shared<std::string>("zh-CN");
    VoiceControlEnvironment env;
    env.permitted = [testProcess] { return !testProcess; };
    env.microphoneGranted = [] { return granted(platform::PermissionKind::microphone); };
    env.speechGranted = [] { return granted(platform::PermissionKind::speechRecognition); };
    env.requestMicrophone = [](Completion completion) { request(platform::PermissionKind::microphone, std::move(completion)); };
    env.requestSpeech = [](Completion completion) { request(platform::PermissionKind::speechRecognition, std::move(completion)); };
    env.configure = [language](const std::string& identifier) { *language = identifier; };
    env.bind = [](TranscriptHandler, ErrorHandler, ActivityHandler, bool) {};
    env.startRecognition = [language]() -> std::expected<void, VoiceServiceError> {
        if (platform::OnDeviceSpeechRecognizer::hasModel(*language)) return {};
        const std::string description = "Speech recognizer is not available for " + *language + ".";
        FenroLog::error("Voice", "Recognizer unavailable: " + description);
        return std::unexpected(VoiceServiceError{description});
    };
    env.stopRecognition = [] {};
    env.startCapture = []() -> std::expected<void, VoiceServiceError> {
        return std::unexpected(VoiceServiceError{LocalizationManager::shared().tr("voice.error.no_audio_input")});
    };
    env.stopCapture = [] {};
    env.endAudio = [] {};
    env.aiConfig = [] { return configuration()->ai; };
    env.fuzzy = [](const std::string&, const std::string&, const AIConfig&, const std::optional<RuntimePrivacy::AILease>&,
                   std::function<void(std::optional<WakeWordMatchResult>)> completion) { completion(std::nullopt); };
    env.resolve = [](const std::string& text, const AIConfig&, const std::optional<RuntimePrivacy::AILease>&,
                     std::function<void(std::optional<ParsedVoiceCommand>)> completion) {
        const auto evaluation = VoiceCommandParser::shared().evaluate(text, std::nullopt, configuration()->voice.customAppAliases);
        if (const auto* command = evaluation.as<VoiceCommandEvaluation::Command>()) {
            // The spoken text itself stays out of the log.
            FenroLog::info("Voice", "Local command matched directly; skipping remote AI intent call.");
            completion(command->command);
            return;
        }
        completion(std::nullopt);
    };
    env.frontmostPID = []() -> std::optional<platform::ProcessID> {
        const auto workspace = platform::services()->workspace;
        if (!workspace) return std::nullopt;
        const auto front = workspace->frontmostApplication();
        if (!front) return std::nullopt;
        return front->pid;
    };
    env.dispatch = [](const ActionModel& action, std::optional<platform::ProcessID> expectedPID, const ActionRequestPtr& request,
                      std::function<void(const ActionExecutionResult&)> completion) {
        if (!request->bind()) {
            ActionCompletion::make(std::move(completion))->complete(ActionExecutionResult::cancelled());
            return;
        }
        auto wrapped = ActionCompletion::make([request, completion](const ActionExecutionResult& result) {
            request->finishThenForward(result, completion);
        });
        platform::MainLoop::shared().post([action, expectedPID, request, wrapped] {
            ActionDispatcher::shared().executeEntry(action, {}, expectedPID, request, wrapped, platform::Rect{});
        });
    };
    env.schedule = [](double seconds, std::function<void()> block) { return platform::MainLoop::shared().after(seconds, std::move(block)); };
    // The store lives to process end: its consent gate is shared without ownership.
    env.privacy = std::shared_ptr<RuntimePrivacy>(std::shared_ptr<RuntimePrivacy>{}, &ConfigManager::shared().privacy());
    env.targetEnvironment = ActionTargetEnvironment::live();
    env.monotonicTime = [] { return platform::clock().continuous(); };
    env.evaluate = [](const std::string& text, const Aliases& aliases) {
        return VoiceCommandParser::shared().evaluate(text, std::nullopt, aliases);
    };
    env.isAudioSpeaking = [] { return false; };
    return env;
}

} // namespace morvane
