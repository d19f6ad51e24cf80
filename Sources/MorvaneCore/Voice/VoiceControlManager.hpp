#pragma once

#include "MorvaneCore/Actions/ActionTargetSnapshot.hpp"
#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Voice/VoiceControlEnvironment.hpp"
#include "MorvaneCore/Voice/VoiceControlState.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The single owner of voice control: turns the voice settings into a listening session, and each
// heard utterance into at most one action, publishing every state it goes through. Main thread
// only; tokens instead of locks make late results of an older session, binding or utterance
// harmless, and every closure it hands out holds it weakly.
class VoiceControlManager : public std::enable_shared_from_this<VoiceControlManager> {
public:
    static constexpr std::string_view stateDidChangeNotification = "FenroVoiceControlStateDidChange";

    // Time constants, in seconds.
    static constexpr double pauseAfterPartial = 1.2;
    static constexpr double recheckWhileSpeaking = 0.6;
    static constexpr double awakeWindow = 6.0;
    static constexpr double idleAfterIgnored = 2.5;
    static constexpr double idleAfterSilentEnding = 1.0;
    static constexpr double idleAfterFinished = 1.5;
    static constexpr double repeatWindow = 1.5;
    static constexpr double pushToTalkReleaseLimit = 0.7;
    // After capture stopped on its own: the first try to listen again, doubled after each failed
    // try up to the longest wait.
    static constexpr double firstReconnectDelay = 1.0;
    static constexpr double longestReconnectDelay = 30.0;
    // Logged each time capture and recognition both run, at a session's beginning or once capture
    // came up after a wait.
    static constexpr std::string_view listeningLogLine = "Audio capture is up; voice control listens.";

    // Over the live environment; created on first use, starts nothing.
    static VoiceControlManager& shared();
    static std::shared_ptr<VoiceControlManager> make(VoiceControlEnvironment environment);

    std::function<void(const VoiceControlState&)> onStateChanged;
    std::function<void(const ParsedVoiceCommand&)> onCommandExecuted;

    const VoiceControlState& state() const { return state_; }
    std::optional<VoiceControlErrorKind> lastErrorKind() const { return lastErrorKind_; }
    const VoiceControlSettings& config() const { return config_; }
    bool isRunning() const { return running_; }
    bool hasSession() const { return sessionID_.has_value(); }
    bool isAwake() const { return isAwake_; }

    void start();
    void stop();
    void setListeningSuspended(bool suspended);
    void updateConfig(const VoiceControlSettings& settings);
    void refreshPermissions();
    void startPushToTalk();
    void stopPushToTalk();

    explicit VoiceControlManager(VoiceControlEnvironment environment);

private:
    using Token = std::uint64_t;
    // The processing of one committed utterance; cancelling it makes its later steps end.
    struct IntentTask {
        bool cancelled = false;
    };
    using TaskPtr = std::shared_ptr<IntentTask>;
    struct UtteranceCommit {
        std::string text;
        Token session = 0;
        Token command = 0;
        std::optional<platform::ProcessID> pid;
        std::shared_ptr<ActionTargetSnapshot> snapshot;
        bool hasTargetEnvironment = false;
        AIConfig ai;
        std::optional<RuntimePrivacy::ContextLease> lease;
    };

    Token newToken() { return ++lastToken_; }
    void setState(VoiceControlState state, std::optional<VoiceControlErrorKind> kind = std::nullopt);
    void beginListeningSession(Token session);
    // Why listening did not start: recognition, or capture (no microphone or sound server yet).
    struct ListeningFailure {
        VoiceServiceError error;
        bool inCapture = false;
    };
    std::expected<void, ListeningFailure> startListening(Token session);
    // Ends capture, recognition and every utterance; the session is the caller's.
    void endListening();
    void handleCaptureLost(const VoiceServiceError& error, Token session);
    // Capture would not start or stopped: shown, and tried again with a growing wait.
    void waitForCapture(Token session, const VoiceServiceError& error);
    void scheduleReconnect(Token session);
    void reconnect(Token session);
    void handleMicrophoneAccess(bool granted, Token session);
    void handleSpeechAccess(bool granted, Token session);
    void reportPermissionFailure(VoiceControlErrorKind kind);
    void bindRecognition(Token session, bool reset);
    void deliverTranscript(const std::string& text, bool isFinal, Token session, Token recognition);
    void cancelTimer(platform::TimerHandle& timer);
    template <typename F>
    std::function<void()> weakly(F body);

    // The utterance pipeline.
    void handleTranscript(const std::string& text, bool isFinal, Token session);
    void handleRecognitionError(const VoiceServiceError& error, Token session, Token recognition);
    void handleSpeechActivity(bool isSpeaking, Token session, Token recognition);
    void endSpeechWhenCaughtUp(Token session, Token recognition);
    // Speech stopped: commits what was heard, or starts recognition afresh when nothing was.
    void endSpeech(Token session);
    std::string listeningText(const std::string& text, const std::string& wakeWord, bool awake) const;
    void debounceFired(Token session, Token utterance);
    void scheduleDebounce(Token session, Token utterance);
    void commitUtterance(std::string text, Token session);
    void processUtterance(const UtteranceCommit& c, const TaskPtr& task);
    void continueWithCommand(const UtteranceCommit& c, const TaskPtr& task, std::string command, bool usedAI);
    void choose(const UtteranceCommit& c, const TaskPtr& task, const VoiceCommandEvaluation& e,
                const std::optional<ParsedVoiceCommand>& aiCommand, bool usedAI);
    bool isCurrent(Token session, Token command, const TaskPtr& task = nullptr) const;
    bool isAIContextValid(const AIConfig& ai, const std::optional<RuntimePrivacy::ContextLease>& lease) const;
    bool isAIUsable(const AIConfig& ai) const;
    void finishIgnored(Token session, Token command, const std::string& message);
    void finishSilently(Token session, Token command);
    void finishTargetRejected(Token session, Token command, const std::shared_ptr<ActionTargetSnapshot>& snapshot);
    void endUtterance();
    void scheduleIdleFeedback(Token session, Token command, double seconds);
    void scheduleWakeTimeout(Token session, double seconds);
    void publishBareWakeWord(Token session);

    // Execution and push-to-talk.
    void submitCommand(const ParsedVoiceCommand& chosen, const UtteranceCommit& c, bool usedAI);
    void handleDispatchResult(const ActionExecutionResult& result, Token session, Token command, const ParsedVoiceCommand& chosen,
                              const std::shared_ptr<ActionTargetSnapshot>& snapshot);
    void finishPushToTalk();

    VoiceControlEnvironment environment_;
    std::optional<VoiceControlErrorKind> lastErrorKind_;
    VoiceControlState state_;
    VoiceControlSettings config_;
    std::optional<AIConfig> aiSettings_;
    std::optional<Token> sessionID_;
    std::optional<Token> recognitionID_;
    std::optional<Token> commandID_;
    std::optional<Token> submittedCommand_;
    ActionRequestPtr executionRequest_;
    std::optional<Token> utteranceID_;
    bool running_ = false;
    bool listeningSuspended_ = false;
    bool isAwake_ = false;
    bool resolving_ = false;
    bool isAudioSpeaking_ = false;
    std::string enqueuedText_;
    std::string currentUtterance_;
    double lastExecutionTime_ = -std::numeric_limits<double>::infinity();
    std::string lastExecutedText_;
    TaskPtr intentTask_;
    platform::TimerHandle debounce_;
    platform::TimerHandle idleFeedback_;
    platform::TimerHandle pttTimeout_;
    platform::TimerHandle wakeTimeout_;
    platform::TimerHandle reconnect_;
    double reconnectDelay_ = firstReconnectDelay;
    bool stoppingPTT_ = false;
    Token lastToken_ = 0;
};

} // namespace morvane
