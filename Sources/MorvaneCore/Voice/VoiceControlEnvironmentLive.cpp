/*
 * Connects the voice control logic to the platform's microphone, speech recognition, permissions,
 * workspace and action dispatch through a record of callable members. live() fills the permission,
 * AI, timing and dispatch members itself and calls useServices() for those that work on capture
 * and recognition. Sound goes from capture straight into the recogniser; transcripts, errors and
 * speech activity come back through the main loop. The shared services are configured on first
 * use, and the privacy gate has to be in the record before useServices() runs, because bind copies
 * it there.
 */
#include "MorvaneCore/Voice/VoiceControlEnvironment.hpp"

#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Voice/AIVoiceIntentResolver.hpp"
#include "MorvaneCore/Voice/VoiceAIRequest.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "MorvaneCore/Voice/VoiceCommandText.hpp"
#include "MorvaneCore/Voice/WakeWordMatcher.hpp"
#include "Platform/Audio/AudioCaptureService.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Speech/MachineSpeechRecognizer.hpp"
#include "Platform/Speech/SpeechRecognitionService.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>

namespace morvane {

namespace {

// Without a permissions service the answer is no, so a host that offers none is treated like a
// refusal.
bool granted(platform::PermissionKind kind) {
    const auto permissions = platform::services()->permissions;
    return permissions && permissions->isGranted(kind);
}

// The completion is posted to the main loop on both paths, so it doesn't run inside this call. A
// missing service reports false, and so does any status other than authorized.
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

// Takes a fresh snapshot at each call, so a caller that keeps the function rather than its result
// sees later settings.
std::shared_ptr<const AppConfig> configuration() { return ConfigManager::shared().configSnapshot(); }

} // namespace

// Order decides which spelling survives: wake word, then custom aliases, then the built-in ones.
// With a custom key " Notes " and a built-in key "Notes", the first is kept as "Notes" and the
// second is dropped as already seen.
std::vector<std::string> VoiceControlEnvironment::recognitionHints(const std::string& wakeWord, const Aliases& customAliases) {
    std::vector<std::string> hints;
    if (auto word = UnicodeText::trimmed(wakeWord); !word.empty()) hints.push_back(std::move(word));
    for (const auto& [key, target] : customAliases) hints.push_back(key);
    for (const auto& [key, target] : VoiceCommandParser::defaultAppAliases()) hints.push_back(key);
    std::vector<std::string> kept;
    std::vector<std::string> seen;
    for (const auto& hint : hints) {
        auto trimmed = UnicodeText::trimmed(hint);
        if (trimmed.empty()) continue;
        // The normal form serves only to compare; the list keeps the trimmed spelling. Blank hints
        // were skipped above, so an empty entry can't get in.
        auto lower = VoiceCommandText::normalForm(trimmed);
        if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
        seen.push_back(std::move(lower));
        kept.push_back(std::move(trimmed));
    }
    return kept;
}

// Rejected and unrecognized text both give nullopt, so a caller can't tell a refusal from an
// unknown phrase here.
std::optional<ParsedVoiceCommand> VoiceControlEnvironment::localCommand(const std::string& text, const Aliases& customAliases) {
    const auto evaluation = VoiceCommandParser::shared().evaluate(text, std::nullopt, customAliases);
    const auto* command = evaluation.as<VoiceCommandEvaluation::Command>();
    if (!command) return std::nullopt;
    // A command of the program's own, said aloud: the line says which one matched. What the AI
    // would be asked never reaches the log.
    FenroLog::info("Voice", "Local command matched directly (" + text + "); skipping remote AI intent call.");
    return command->command;
}

VoiceControlEnvironment::RecognizerVocabulary VoiceControlEnvironment::recognizerVocabulary() {
    RecognizerVocabulary vocabulary;
    for (const auto& row : VoiceCommandParser::commandTable()) {
        vocabulary.phrases.insert(vocabulary.phrases.end(), row.phrases.begin(), row.phrases.end());
    }
    for (auto& verb : VoiceCommandParser::launchVerbPrefixes()) {
        // Keeps a launch verb only when all its bytes are ASCII: "open" stays, while "打开" starts
        // with byte 0xE6 and is left out. The unsigned char parameter matters, since where char is
        // signed such bytes would be negative and pass the test.
        if (std::ranges::all_of(verb, [](unsigned char c) { return c < 0x80; })) vocabulary.namePrefixes.push_back(std::move(verb));
    }
    return vocabulary;
}

namespace {

// The services behind the live record, set up once: capture refuses test hosts, recognition runs
// on this machine for the languages with an installed model over the command phrases, the
// application names and the wake word.
platform::SpeechRecognitionService& speech() {
    // The static initialiser runs once, even with concurrent first callers, and finishes before
    // shared() is reached below. Both services are configured here, so asking for either one must
    // lead through this function.
    static const bool configured = [] {
        platform::AudioCaptureService::configureShared(RuntimeStorage::isTestProcess(), "");
        platform::SpeechRecognitionService::configureShared({
            .makeRecognizer = [vocabulary = VoiceControlEnvironment::recognizerVocabulary()](
                                  const std::string& locale) -> std::unique_ptr<platform::SpeechRecognizer> {
                // The phrases and name prefixes were copied when the service was configured and
                // stay fixed. The wake word is handed over as a function instead, so each call of
                // it reads the current setting.
                return platform::MachineSpeechRecognizer::make(
                    locale, {vocabulary.phrases, vocabulary.namePrefixes, [] { return configuration()->voice.wakeWord; }});
            },
            .log =
                [](platform::SpeechRecognitionService::LogLevel level, const std::string& message) {
                    using L = platform::SpeechRecognitionService::LogLevel;
                    switch (level) {
                        case L::debug: return FenroLog::debug("Voice", message);
                        case L::info: return FenroLog::info("Voice", message);
                        case L::warning: return FenroLog::warning("Voice", message);
                        case L::error: return FenroLog::error("Voice", message);
                    }
                },
        });
        return true;
    }();
    (void)configured;
    return platform::SpeechRecognitionService::shared();
}

platform::AudioCaptureService& capture() {
    // Called for its side effect: it configures the capture service before shared() hands it out.
    speech();
    return platform::AudioCaptureService::shared();
}

// What the user reads about recognition that cannot run: a language without a model is told in the
// interface's language; the service's own words go to the log.
VoiceServiceError serviceError(const platform::SpeechRecognitionError& error) {
    using Engine = platform::MachineSpeechRecognizer;
    // A code is compared together with its domain, as the same number from another domain may mean
    // something else. Two different failures lead to the one message here.
    if ((error.domain == platform::SpeechRecognitionService::serviceErrorDomain && error.code == 1) ||
        (error.domain == Engine::engineErrorDomain && error.code == Engine::grammarUnusableCode))
        return {LocalizationManager::shared().tr("voice.speech_language_missing")};
    if (error.domain == Engine::engineErrorDomain && error.code == Engine::modelUnloadableCode)
        return {LocalizationManager::shared().tr("voice.speech_missing_hint")};
    return {error.description};
}

// What the user reads about a capture that would not start or stopped, in the language of the
// moment; the sound server's own words go to the log.
VoiceServiceError captureError(const platform::AudioCaptureService::Error& error) {
    using Reason = platform::AudioInputFailure;
    const auto key = [&]() -> std::string_view {
        // The code is looked at before the reason: code 4 gives the lost-audio text even if the
        // reason says recordingRefused. The reason decides for the remaining codes, and
        // unavailable falls through to the general microphone message.
        if (error.code == 2) return "voice.error.no_audio_input";
        if (error.code == 4) return "voice.error.audio_lost";
        switch (error.reason) {
        case Reason::serverUnreachable: return "voice.error.sound_server_unreachable";
        case Reason::recordingRefused: return "voice.error.recording_refused";
        case Reason::sourceFailed: return "voice.error.source_failed";
        case Reason::serverLost: return "voice.error.audio_lost";
        case Reason::unavailable: break;
        }
        return "voice.error.microphone_unavailable";
    }();
    return {LocalizationManager::shared().tr(key)};
}

} // namespace

// Wraps a handler so that consent is looked at twice: a lease is taken when the words arrive, on
// the calling thread, and compared again on the main loop just before delivery. With AI intent
// switched off, or without a privacy gate, the text is delivered unchecked.
VoiceControlEnvironment::TranscriptHandler VoiceControlEnvironment::privacyCheckedDelivery(
    std::shared_ptr<RuntimePrivacy> privacy, std::function<std::pair<AIConfig, bool>()> readSettings, TranscriptHandler handler) {
    return [privacy, readSettings, handler](const std::string& text, bool isFinal) {
        const auto [ai, preferLLMIntent] = readSettings();
        const bool checked = preferLLMIntent && privacy;
        std::optional<RuntimePrivacy::ContextLease> lease;
        // Must be taken before the post. Taken inside the posted block, it would describe the
        // consent at delivery and a change in between would go unnoticed.
        if (checked) lease = privacy->captureContext(ai, RuntimePrivacy::Purpose::voice);
        platform::MainLoop::shared().post([privacy, checked, lease, handler, text, isFinal] {
            // Heard before AI or voice AI consent changed: the transcript belongs to another consent.
            if (checked && (!lease || !privacy->isCurrent(*lease))) return;
            handler(text, isFinal);
        });
    };
}

// The members keep plain pointers to the two services, so both must outlive the record and its
// copies. Settings are held as a function and read at each use.
void VoiceControlEnvironment::useServices(VoiceControlEnvironment& env, const VoiceServices& services) {
    platform::AudioCaptureService* capture = &services.capture;
    platform::SpeechRecognitionService* speech = &services.speech;
    const auto settings = services.settings;
    const bool testProcess = services.testProcess;
    env.configure = [speech, settings](const std::string& identifier) {
        // The recogniser is set up for the language first, then given its hints, which are built
        // from the settings of this moment.
        speech->setupRecognizer(identifier);
        const auto current = settings();
        speech->setContextualStrings(recognitionHints(current.wakeWord, current.customAliases));
    };
    // env.privacy is copied into the closure here. Assigning it to the record later would leave
    // bind with the earlier pointer.
    env.bind = [capture, speech, settings, privacy = env.privacy](TranscriptHandler transcript, ErrorHandler error,
                                                                  ActivityHandler activity, bool reset) {
        // Samples are handed on directly in the capture callback, without a detour over the main
        // loop, so a busy main loop doesn't hold up the sound.
        capture->setOnAudioBuffer([speech](const platform::AudioBuffer& buffer) { speech->appendAudioBuffer(buffer.samples); });
        const auto deliver = privacyCheckedDelivery(privacy, [settings] {
            const auto current = settings();
            return std::pair{current.ai, current.preferLLMIntent};
        }, transcript);
        // Partial and final texts share one delivery path and differ only in the flag. Errors are
        // posted as well, and are put into words on the main loop.
        speech->setHandlers([deliver](const std::string& text) { deliver(text, false); },
                            [deliver](const std::string& text) { deliver(text, true); },
                            [error](const platform::SpeechRecognitionError& failure) {
                                platform::MainLoop::shared().post([error, failure] { error(serviceError(failure)); });
                            },
                            reset);
        capture->setOnVoiceActivityChanged(
            [activity](bool speaking) { platform::MainLoop::shared().post([activity, speaking] { activity(speaking); }); });
    };
    env.watchCapture = [capture](ErrorHandler handler) {
        capture->setOnInterrupted([handler](const platform::AudioCaptureService::Error& error) {
            FenroLog::warning("Voice", "Audio capture stopped: " + error.description);
            platform::MainLoop::shared().post([handler, error] { handler(captureError(error)); });
        });
    };
    env.startCapture = [capture]() -> std::expected<void, VoiceServiceError> {
        auto started = capture->start();
        if (started) return {};
        // Code 2, shown to the user as no audio input, isn't logged as a warning, but the caller
        // still receives it as a failure.
        if (started.error().code != 2) FenroLog::warning("Voice", "Audio capture did not start: " + started.error().description);
        return std::unexpected(captureError(started.error()));
    };
    env.stopCapture = [capture, testProcess] {
        // In a test process stopping does nothing, so tests that use the live record don't touch
        // the capture service; stopRecognition follows the same rule.
        if (!testProcess) capture->stop();
    };
    env.startRecognition = [speech]() -> std::expected<void, VoiceServiceError> {
        auto started = speech->startSession();
        if (!started) return std::unexpected(serviceError(started.error()));
        return {};
    };
    env.stopRecognition = [speech, testProcess] {
        if (!testProcess) speech->stopSession();
    };
    env.endAudio = [speech] { speech->endAudioForFinalResult(); };
    env.isAudioSpeaking = [capture] { return capture->isSpeaking(); };
    env.whenRecognitionCaughtUp = [speech](std::function<void()> done) {
        // The service's return value is passed through: the caller reads true as "done will be
        // called later" and false as "nothing to wait for". The callback itself arrives on the
        // main loop.
        return speech->whenRecognitionCaughtUp([done = std::move(done)] { platform::MainLoop::shared().post(done); });
    };
}

VoiceControlEnvironment VoiceControlEnvironment::live() {
    const bool testProcess = RuntimeStorage::isTestProcess();
    VoiceControlEnvironment env;
    // Keeps voice control from starting in a test process: VoiceControlManager::start() asks this
    // before it looks at permissions.
    env.permitted = [testProcess] { return !testProcess; };
    env.microphoneGranted = [] { return granted(platform::PermissionKind::microphone); };
    env.speechGranted = [] { return granted(platform::PermissionKind::speechRecognition); };
    env.requestMicrophone = [](Completion completion) { request(platform::PermissionKind::microphone, std::move(completion)); };
    env.requestSpeech = [](Completion completion) { request(platform::PermissionKind::speechRecognition, std::move(completion)); };
    // The consent gate lives to process end: it is shared without ownership.
    env.privacy = std::shared_ptr<RuntimePrivacy>(std::shared_ptr<RuntimePrivacy>{}, &ConfigManager::shared().privacy());
    // Runs after the gate is set, because the bind closure copies it. The gate's pointer has no
    // owner behind it but isn't null, so tests for a missing gate see it as present.
    useServices(env, {speech(), capture(), [] {
                          const auto config = configuration();
                          return VoiceServices::Settings{config->ai, config->voice.preferLLMIntent, config->voice.wakeWord,
                                                         config->voice.customAppAliases};
                      }, testProcess});
    env.aiConfig = [] { return configuration()->ai; };
    env.fuzzy = [](const std::string& text, const std::string& wakeWord, const AIConfig& ai,
                   const std::optional<RuntimePrivacy::AILease>& lease, std::function<void(std::optional<WakeWordMatchResult>)> completion) {
        // The inner lambda captures by value, so the request keeps its own text, settings and
        // lease and not references to this call's parameters.
        VoiceAIRequest::withinTimeLimit<WakeWordMatchResult>(
            fuzzyTimeLimit, [=](auto done) { return WakeWordMatcher::shared().fuzzyMatch(text, wakeWord, ai, lease, std::move(done)); },
            std::move(completion));
    };
    env.resolve = [](const std::string& text, const AIConfig& ai, const std::optional<RuntimePrivacy::AILease>& lease,
                     std::function<void(std::optional<ParsedVoiceCommand>)> completion) {
        // A command known locally is answered without the AI. The completion then runs before
        // resolve returns, so a caller must have its own state in order before calling.
        if (auto command = localCommand(text, configuration()->voice.customAppAliases)) {
            completion(std::move(command));
            return;
        }
        VoiceAIRequest::withinTimeLimit<ParsedVoiceCommand>(
            resolveTimeLimit, [=](auto done) { return AIVoiceIntentResolver::shared().resolve(text, ai, lease, std::move(done)); },
            std::move(completion));
    };
    // Empty when there is no workspace service or no application in front.
    // VoiceControlManager::choose() treats an unknown process like a changed target and runs
    // nothing.
    env.frontmostPID = []() -> std::optional<platform::ProcessID> {
        const auto workspace = platform::services()->workspace;
        if (!workspace) return std::nullopt;
        const auto front = workspace->frontmostApplication();
        if (!front) return std::nullopt;
        return front->pid;
    };
    env.dispatch = [](const ActionModel& action, std::optional<platform::ProcessID> expectedPID, const ActionRequestPtr& request,
                      std::function<void(const ActionExecutionResult&)> completion) {
        // A request that can't be bound, for instance because it was withdrawn, ends as cancelled
        // and no action is posted. The result may arrive before dispatch returns.
        if (!request->bind()) {
            ActionCompletion::make(std::move(completion))->complete(ActionExecutionResult::cancelled());
            return;
        }
        // The result goes through the request before it reaches the caller, so the request is
        // finished by the time the completion sees the result. The closure also keeps the request
        // alive until then.
        auto wrapped = ActionCompletion::make([request, completion](const ActionExecutionResult& result) {
            request->finishThenForward(result, completion);
        });
        platform::MainLoop::shared().post([action, expectedPID, request, wrapped] {
            ActionDispatcher::shared().executeEntry(action, {}, expectedPID, request, wrapped, platform::Rect{});
        });
    };
    env.schedule = [](double seconds, std::function<void()> block) { return platform::MainLoop::shared().after(seconds, std::move(block)); };
    env.targetEnvironment = ActionTargetEnvironment::live();
    // This reading is compared with earlier ones to spot a command repeated too soon, so it comes
    // from the platform's continuous clock and not from the time of day.
    env.monotonicTime = [] { return platform::clock().continuous(); };
    env.evaluate = [](const std::string& text, const Aliases& aliases) {
        return VoiceCommandParser::shared().evaluate(text, std::nullopt, aliases);
    };
    return env;
}

} // namespace morvane
