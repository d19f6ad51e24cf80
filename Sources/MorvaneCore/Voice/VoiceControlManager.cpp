/*
 * Runs a listening session from permission requests to the executed action. Recognition and
 * capture are started together, transcripts collect into an utterance, and a pause, a final result
 * or the end of speech commits it. A committed utterance is checked for refusals and for the wake
 * word, matched locally or by the AI, tested against the application that was in front, and
 * dispatched. Session, recognition, utterance and command tokens tie callbacks to the work they
 * belong to: whatever ends that work clears or replaces its token, and late callbacks return
 * without effect. State listeners run synchronously and may stop or restart the session, which is
 * why many steps check again after setState().
 */
#include "MorvaneCore/Voice/VoiceControlManager.hpp"

#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Voice/VoiceCommandText.hpp"
#include "MorvaneCore/Voice/VoiceTextSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <algorithm>

namespace morvane {

namespace {

std::string tr(std::string_view key) { return LocalizationManager::shared().tr(key); }

// The text after the wake word, past any repetitions of it separated by nothing that refuses
// ("小风 小风 最小化"); none when the text holds no wake word.
std::optional<std::string> textAfterWakeWords(const std::string& text, const std::string& wakeWord) {
    using namespace VoiceTextSupport;
    const auto first = VoiceCommandText::locateWakeWord(text, wakeWord);
    if (!first) return std::nullopt;
    std::u32string base = decode(text);
    // Offsets count code points in the decoded text, not bytes, and the second of the pair is
    // where the wake word ends.
    std::size_t position = first->second;
    for (;;) {
        const std::u32string rest = base.substr(position);
        // The search runs on the remainder, so its offsets are relative to that; this is why base
        // is replaced along with position below. For "小风 小风 最小化" the second round finds the
        // repeated name, the third finds none, and what follows the second name is returned. Any
        // space left in front is for the caller to trim.
        const auto next = VoiceCommandText::locateWakeWord(encode(rest), wakeWord);
        if (!next) break;
        const std::string between = encode(std::u32string_view(rest).substr(0, next->first));
        // Words of refusal between two names must not be skipped. The loop stops, and the result
        // still contains them, so the later analysis can reject the command.
        if (VoiceCommandText::classifyRejection(between) || VoiceCommandText::analyze(between, std::nullopt).rejection) break;
        base = rest;
        position = next->second;
    }
    return encode(std::u32string_view(base).substr(position));
}

} // namespace

VoiceControlManager& VoiceControlManager::shared() {
    // The owning pointer is allocated and never deleted, so the manager isn't destroyed during
    // program exit while platform callbacks could still run.
    static auto* const manager = new std::shared_ptr<VoiceControlManager>(make(VoiceControlEnvironment::live()));
    return **manager;
}

std::shared_ptr<VoiceControlManager> VoiceControlManager::make(VoiceControlEnvironment environment) {
    // The manager has to live in a shared_ptr: callbacks hold weak_from_this(), which would be
    // empty for a plain object, and all of them would then do nothing.
    return std::make_shared<VoiceControlManager>(std::move(environment));
}

VoiceControlManager::VoiceControlManager(VoiceControlEnvironment environment) : environment_(std::move(environment)) {}

// Wraps a member step for a timer. The step is skipped once the manager is gone, and the locked
// pointer keeps the manager alive while the step runs.
template <typename F>
std::function<void()> VoiceControlManager::weakly(F body) {
    return [weak = weak_from_this(), body = std::move(body)]() mutable {
        if (auto self = weak.lock()) body(*self);
    };
}

void VoiceControlManager::cancelTimer(platform::TimerHandle& timer) {
    if (timer) timer.cancel();
    // Clearing the handle makes later tests such as if (debounce_) read as "no timer".
    timer = {};
}

// The error kind is stored before anyone is told, so a listener that reads both sees a matching
// pair. Listeners run inside this call and can change the session, so callers that go on
// afterwards must check that their work is still current.
void VoiceControlManager::setState(VoiceControlState state, std::optional<VoiceControlErrorKind> kind) {
    lastErrorKind_ = kind;
    state_ = std::move(state);
    if (onStateChanged) onStateChanged(state_);
    platform::NotificationCenter::defaultCenter().post(std::string(stateDidChangeNotification), static_cast<const void*>(this));
}

// MARK: - Session

void VoiceControlManager::start() {
    if (listeningSuspended_ || !config_.isEnabled) return;
    // The session token is set before permissions are asked for, so a second start() during an
    // open prompt returns here and doesn't ask twice.
    if (sessionID_) return;
    if (!environment_.permitted()) return;
    const Token session = newToken();
    sessionID_ = session;
    const auto weak = weak_from_this();
    if (!environment_.microphoneGranted()) {
        environment_.requestMicrophone([weak, session](bool granted) {
            if (auto self = weak.lock()) self->handleMicrophoneAccess(granted, session);
        });
        return;
    }
    if (!environment_.speechGranted()) {
        environment_.requestSpeech([weak, session](bool granted) {
            if (auto self = weak.lock()) self->handleSpeechAccess(granted, session);
        });
        return;
    }
    beginListeningSession(session);
}

void VoiceControlManager::handleMicrophoneAccess(bool granted, Token session) {
    // The prompt can be answered long after it was shown. If the session was stopped meanwhile,
    // its token no longer matches and the answer is dropped.
    if (sessionID_ != session) return;
    if (!granted) return reportPermissionFailure(VoiceControlErrorKind::microphonePermissionDenied);
    if (environment_.speechGranted()) return beginListeningSession(session);
    environment_.requestSpeech([weak = weak_from_this(), session](bool speechGranted) {
        if (auto self = weak.lock()) self->handleSpeechAccess(speechGranted, session);
    });
}

void VoiceControlManager::handleSpeechAccess(bool granted, Token session) {
    if (sessionID_ != session) return;
    if (!granted) return reportPermissionFailure(VoiceControlErrorKind::speechRecognitionPermissionDenied);
    beginListeningSession(session);
}

void VoiceControlManager::reportPermissionFailure(VoiceControlErrorKind kind) {
    // stop() publishes idle, so it has to come before the error; the other way round the guidance
    // would be replaced at once. It also clears the session, which lets a later start() or
    // refreshPermissions() try again.
    stop();
    const std::string message =
        tr(kind == VoiceControlErrorKind::microphonePermissionDenied ? "voice.error.mic_guidance" : "voice.error.speech_guidance");
    setState(VoiceControlState::error(message), kind);
}

void VoiceControlManager::beginListeningSession(Token session) {
    if (sessionID_ != session) return;
    if (!config_.isEnabled || running_) return;
    // The two kinds of failure end differently. A capture failure keeps the session and retries on
    // a timer, while a recognition failure ends the session and leaves the error on show.
    if (auto started = startListening(session); !started) {
        const std::string description = started.error().error.localizedDescription;
        if (started.error().inCapture) {
            // No microphone yet, or a sound server that is still starting or did not answer the
            // first look in time: the session waits for it as for a capture lost later.
            FenroLog::warning("Voice", "Voice control could not start listening: " + description +
                                           "; it listens once the sound server has a microphone.");
            waitForCapture(session, started.error().error);
            return;
        }
        stop();
        FenroLog::error("Voice", "Voice control could not start listening: " + description);
        setState(VoiceControlState::error(description), VoiceControlErrorKind::engineFailure);
        return;
    }
    FenroLog::info("Voice", std::string(listeningLogLine));
    setState(VoiceControlState::idle());
}

// Handlers are bound before anything runs, so the first words and an early loss of sound have
// somewhere to go. running_ becomes true only when both parts have started; until then transcripts
// and activity are ignored.
std::expected<void, VoiceControlManager::ListeningFailure> VoiceControlManager::startListening(Token session) {
    environment_.configure(config_.language);
    bindRecognition(session, false);
    if (environment_.watchCapture) {
        environment_.watchCapture([weak = weak_from_this(), session](const VoiceServiceError& error) {
            if (auto self = weak.lock()) self->handleCaptureLost(error, session);
        });
    }
    if (auto started = environment_.startRecognition(); !started) return std::unexpected(ListeningFailure{started.error(), false});
    // Recognition is already running if this fails. Nothing is undone here: the caller has to stop
    // both parts, which waitForCapture() does through endListening() and reconnect() does
    // directly.
    if (auto started = environment_.startCapture(); !started) return std::unexpected(ListeningFailure{started.error(), true});
    running_ = true;
    return {};
}

// The sound server went away (restarted, or the headset it recorded from left): the user is told,
// and listening starts again on its own once the server is back.
void VoiceControlManager::handleCaptureLost(const VoiceServiceError& error, Token session) {
    // A second report of the same loss finds running_ false, cleared by endListening(), and
    // doesn't start the wait over.
    if (sessionID_ != session || !running_) return;
    FenroLog::warning("Voice", "Audio capture stopped on its own; voice control listens again when the sound server is back.");
    waitForCapture(session, error);
}

void VoiceControlManager::waitForCapture(Token session, const VoiceServiceError& error) {
    // endListening() and not stop(): the session token has to survive, or reconnect() would find a
    // different session and give up.
    endListening();
    setState(VoiceControlState::error(error.localizedDescription), VoiceControlErrorKind::engineFailure);
    reconnectDelay_ = firstReconnectDelay;
    scheduleReconnect(session);
}

// Replaces a pending attempt, so at most one reconnect timer is held. The delay is read now, so
// callers set reconnectDelay_ first.
void VoiceControlManager::scheduleReconnect(Token session) {
    cancelTimer(reconnect_);
    reconnect_ = environment_.schedule(reconnectDelay_, weakly([session](VoiceControlManager& self) { self.reconnect(session); }));
}

void VoiceControlManager::reconnect(Token session) {
    reconnect_ = {};
    // The timer may fire after the session was stopped, suspended, disabled or already restarted;
    // each of these ends the retries, since nothing schedules the next one.
    if (sessionID_ != session || running_ || listeningSuspended_ || !config_.isEnabled) return;
    if (auto started = startListening(session); !started) {
        // Either half may have started before the failure, so both are stopped before the next
        // attempt. Unlike the first start, a recognition failure is retried here too.
        environment_.stopCapture();
        environment_.stopRecognition();
        // The wait doubles from the first delay d: d, 2d, 4d and so on, until it stays at
        // longestReconnectDelay. A successful start sets it back to d.
        reconnectDelay_ = std::min(reconnectDelay_ * 2, longestReconnectDelay);
        scheduleReconnect(session);
        return;
    }
    FenroLog::info("Voice", std::string(listeningLogLine));
    reconnectDelay_ = firstReconnectDelay;
    setState(VoiceControlState::idle());
}

// Gives the handlers a new recognition token. Transcripts, errors and activity already queued
// under the former binding then fail the token check, so old words can't leak into the next
// utterance. reset is passed on to the recogniser and is true when a running session is bound
// again.
void VoiceControlManager::bindRecognition(Token session, bool reset) {
    const Token recognition = newToken();
    recognitionID_ = recognition;
    const auto weak = weak_from_this();
    environment_.bind(
        [weak, session, recognition](const std::string& text, bool isFinal) {
            if (auto self = weak.lock()) self->deliverTranscript(text, isFinal, session, recognition);
        },
        [weak, session, recognition](const VoiceServiceError& error) {
            if (auto self = weak.lock()) self->handleRecognitionError(error, session, recognition);
        },
        [weak, session, recognition](bool isSpeaking) {
            if (auto self = weak.lock()) self->handleSpeechActivity(isSpeaking, session, recognition);
        },
        reset);
}

void VoiceControlManager::deliverTranscript(const std::string& text, bool isFinal, Token session, Token recognition) {
    // running_ is tested along with the tokens because finishPushToTalk() stops listening without
    // clearing either of them.
    if (sessionID_ != session || recognitionID_ != recognition || !running_) return;
    handleTranscript(text, isFinal, session);
}

// Ends the session for good, including a pending reconnect, and publishes idle even if nothing was
// running. A caller that wants an error to stay visible sets it after this call.
void VoiceControlManager::stop() {
    endListening();
    sessionID_.reset();
    cancelTimer(reconnect_);
    setState(VoiceControlState::idle());
}

// Drops everything tied to the current listening but leaves sessionID_ and the reconnect timer
// alone, so waitForCapture() can resume the same session. The record of the last executed command
// stays as well, so the repeat check still works after a restart.
void VoiceControlManager::endListening() {
    if (executionRequest_) executionRequest_->cancel();
    executionRequest_.reset();
    recognitionID_.reset();
    commandID_.reset();
    submittedCommand_.reset();
    utteranceID_.reset();
    running_ = resolving_ = stoppingPTT_ = isAudioSpeaking_ = false;
    enqueuedText_.clear();
    // Queued steps and AI callbacks hold the same task object, so setting its flag reaches them
    // even though the pointer is dropped next.
    if (intentTask_) intentTask_->cancelled = true;
    intentTask_.reset();
    cancelTimer(debounce_);
    cancelTimer(idleFeedback_);
    cancelTimer(pttTimeout_);
    cancelTimer(wakeTimeout_);
    currentUtterance_.clear();
    isAwake_ = false;
    environment_.stopCapture();
    environment_.stopRecognition();
}

void VoiceControlManager::setListeningSuspended(bool suspended) {
    if (suspended == listeningSuspended_) return;
    // Set before start() or stop() runs, because start() refuses while the flag is true.
    listeningSuspended_ = suspended;
    if (suspended) {
        stop();
    } else {
        start();
    }
}

void VoiceControlManager::updateConfig(const VoiceControlSettings& settings) {
    VoiceControlSettings normalized = settings;
    // Push-to-talk has no driver: it listens for the wake word instead.
    if (normalized.triggerMode == VoiceTriggerMode::pushToTalk) normalized.triggerMode = VoiceTriggerMode::wakeWord;
    normalized.wakeWord = UnicodeText::trimmed(normalized.wakeWord);
    if (normalized.wakeWord.empty()) normalized.wakeWord = tr("voice.default_wake_word");
    // Compared after normalising, so a wake word that differs only in surrounding spaces, or a
    // switch between push-to-talk and wake word mode, doesn't count as a change and doesn't
    // restart listening.
    const bool settingsChanged = normalized != config_;
    const AIConfig ai = environment_.aiConfig();
    // On the first call there are no earlier AI settings to compare with, so nothing counts as
    // changed.
    const bool aiChanged = aiSettings_ && *aiSettings_ != ai;
    aiSettings_ = ai;
    config_ = normalized;
    if (settingsChanged) {
        stop();
        if (config_.isEnabled) start();
        return;
    }
    // Enabled without a session, as after a denied permission or a failed recogniser: an update
    // with unchanged settings then serves as another attempt.
    if (config_.isEnabled && !sessionID_) {
        stop();
        start();
        return;
    }
    // From here on only the AI settings differ. Work based on the old ones is dropped, but the
    // microphone and the session keep running; the new binding discards what was heard under the
    // old settings.
    if (!aiChanged) return;
    if (executionRequest_) executionRequest_->cancel();
    executionRequest_.reset();
    commandID_.reset();
    submittedCommand_.reset();
    utteranceID_.reset();
    if (intentTask_) intentTask_->cancelled = true;
    intentTask_.reset();
    cancelTimer(debounce_);
    cancelTimer(idleFeedback_);
    cancelTimer(wakeTimeout_);
    enqueuedText_.clear();
    currentUtterance_.clear();
    resolving_ = isAwake_ = false;
    if (running_ && sessionID_) bindRecognition(*sessionID_, true);
    setState(VoiceControlState::idle());
}

void VoiceControlManager::refreshPermissions() {
    if (listeningSuspended_ || !config_.isEnabled) return;
    if (!environment_.permitted()) return;
    // A permission withdrawn during a session ends it with guidance. With both granted, a session
    // that already exists is left as it is.
    if (!environment_.microphoneGranted()) return reportPermissionFailure(VoiceControlErrorKind::microphonePermissionDenied);
    if (!environment_.speechGranted()) return reportPermissionFailure(VoiceControlErrorKind::speechRecognitionPermissionDenied);
    if (!sessionID_) start();
}

// MARK: - Hearing

void VoiceControlManager::handleTranscript(const std::string& text, bool isFinal, Token session) {
    if (resolving_) {
        // Splits the time of processing in two: once the action was handed to dispatch its token
        // equals the command's, and new speech can at most withdraw it. Before that, new speech
        // may still replace the utterance.
        const bool submitted = submittedCommand_ == commandID_;
        if (submitted) {
            // Only a final transcript may withdraw a submitted command, since a partial one can
            // still change. Other speech is ignored until the result is in.
            if (isFinal && VoiceCommandText::analyze(text, std::nullopt).rejection == VoiceCommandRejection::negated) {
                // cancel() decides which message is shown: true means the request could still be
                // withdrawn, false that the action is already on its way. commandID_ is kept, so
                // finishIgnored() still counts as current.
                if (executionRequest_ && executionRequest_->cancel()) {
                    const Token command = submittedCommand_.value_or(0);
                    executionRequest_.reset();
                    submittedCommand_.reset();
                    intentTask_.reset();
                    finishIgnored(session, command, tr("voice.cancel.queued"));
                } else {
                    setState(VoiceControlState::ignored(tr("voice.cancel.submitted")));
                }
            }
            return;
        }
        // Before submission even a partial refusal stops the command.
        if (VoiceCommandText::analyze(text, std::nullopt).rejection == VoiceCommandRejection::negated) {
            TaskPtr task = std::move(intentTask_);
            intentTask_.reset();
            commandID_.reset();
            if (task) task->cancelled = true;
            if (sessionID_ != session || !config_.isEnabled || listeningSuspended_) return;
            // The old token was cleared so that pending answers for it are dropped.
            // finishIgnored() needs a current command to show its message, hence a new one.
            const Token command = newToken();
            commandID_ = command;
            finishIgnored(session, command, tr("voice.ignored.negated"));
            return;
        }
        // A partial that repeats the committed text brings nothing new, so processing goes on.
        if (UnicodeText::trimmed(text) == enqueuedText_ && !isFinal) return;
        // Different words, or a final result, supersede the commit. If "小风 打开" was committed at a
        // pause and "小风 打开 日历" follows, the first is cancelled and the longer text is handled
        // below as a new utterance.
        if (intentTask_) intentTask_->cancelled = true;
        intentTask_.reset();
        resolving_ = false;
        commandID_.reset();
    }
    const std::string trimmed = UnicodeText::trimmed(text);
    if (trimmed.empty()) {
        // An empty final result still matters when push-to-talk was released: it says no more
        // words will come.
        if (isFinal) finishPushToTalk();
        return;
    }
    if (debounce_) debounce_.cancel();
    if (idleFeedback_) idleFeedback_.cancel();
    if (wakeTimeout_) wakeTimeout_.cancel();
    // Also makes a pending return to idle from the previous command ineffective, as that compares
    // command tokens.
    commandID_.reset();
    currentUtterance_ = trimmed;
    const bool wakeMode = config_.triggerMode == VoiceTriggerMode::wakeWord;
    const bool wakeHeard = wakeMode && VoiceCommandText::locateWakeWord(trimmed, config_.wakeWord).has_value();
    // Waking on a partial lets later partials count even if the recogniser revises the wake word
    // away. For a final text processUtterance() decides this itself.
    if (wakeMode && !isFinal && wakeHeard) isAwake_ = true;
    // In wake word mode, talk that isn't addressed to the program changes nothing on screen; it is
    // still collected, because the AI may recognise a near match of the wake word.
    if (!wakeMode || isAwake_ || wakeHeard) {
        setState(VoiceControlState::listening(wakeMode ? listeningText(trimmed, config_.wakeWord, isAwake_) : trimmed));
        if (sessionID_ != session || listeningSuspended_ || !config_.isEnabled) return;
    }
    // A final text is committed without waiting for a pause. Push-to-talk is finished afterwards,
    // so it finds the utterance already taken and doesn't commit it twice.
    if (isFinal) {
        commitUtterance(trimmed, session);
        finishPushToTalk();
        return;
    }
    // Each partial gets its own token and restarts the pause, so the commit follows the last
    // change of the text and not the first.
    const Token utterance = newToken();
    utteranceID_ = utterance;
    debounce_ = environment_.schedule(pauseAfterPartial, weakly([session, utterance](VoiceControlManager& self) {
                                          self.debounceFired(session, utterance);
                                      }));
}

// Builds the line shown while listening: the wake word in its configured spelling, then what
// follows it, so a repeated "小风 小风" appears once. The looser match is tried only when already
// awake, as it would otherwise show ordinary talk as addressed.
std::string VoiceControlManager::listeningText(const std::string& text, const std::string& wakeWord, bool awake) const {
    const std::string w = UnicodeText::trimmed(wakeWord);
    if (w.empty()) return text;
    if (auto rest = textAfterWakeWords(text, w)) return w + *rest;
    if (!awake) return text;
    if (const auto loose = VoiceCommandText::locateWakeWordLoosely(text, w)) {
        const auto chars = VoiceTextSupport::decode(text);
        return w + VoiceTextSupport::encode(std::u32string_view(chars).substr(loose->second));
    }
    return text;
}

void VoiceControlManager::debounceFired(Token session, Token utterance) {
    if (sessionID_ != session || utteranceID_ != utterance || resolving_ || !running_) return;
    // Two sources must agree on silence: the last activity event, which came through the main loop
    // and may lag, and the capture service asked directly. Otherwise the commit is put off.
    if (!isAudioSpeaking_ && !environment_.isAudioSpeaking()) {
        commitUtterance(currentUtterance_, session);
    } else {
        scheduleDebounce(session, utterance);
    }
}

void VoiceControlManager::scheduleDebounce(Token session, Token utterance) {
    cancelTimer(debounce_);
    // Keeps the same utterance token, so this repeated check ends by itself as soon as a new
    // partial arrives.
    debounce_ = environment_.schedule(recheckWhileSpeaking, weakly([session, utterance](VoiceControlManager& self) {
                                          self.debounceFired(session, utterance);
                                      }));
}

void VoiceControlManager::handleSpeechActivity(bool isSpeaking, Token session, Token recognition) {
    if (sessionID_ != session || recognitionID_ != recognition || !running_) return;
    isAudioSpeaking_ = isSpeaking;
    // While a command is being processed, or push-to-talk is finishing, silence must not commit or
    // reset anything; those paths have their own endings.
    if (isSpeaking || resolving_ || stoppingPTT_) return;
    // Nothing heard yet may only mean the recogniser is behind (its model still loading, or audio
    // queued for decoding): resetting now would throw the words away, so the rule waits for it.
    if (currentUtterance_.empty() && !isAwake_ && environment_.whenRecognitionCaughtUp &&
        environment_.whenRecognitionCaughtUp(weakly([session, recognition](VoiceControlManager& self) {
            self.endSpeechWhenCaughtUp(session, recognition);
        }))) {
        return;
    }
    // Reached with words in hand, when awake, or when the recogniser reports nothing left to catch
    // up on; the utterance can then be closed at once.
    endSpeech(session);
}

void VoiceControlManager::endSpeechWhenCaughtUp(Token session, Token recognition) {
    // Time passed while the recogniser caught up, so the conditions of handleSpeechActivity() are
    // tested again. Words that arrived meanwhile are in currentUtterance_ and get committed.
    if (sessionID_ != session || recognitionID_ != recognition || !running_) return;
    // Speaking again: the end of that speech decides.
    if (isAudioSpeaking_ || resolving_ || stoppingPTT_) return;
    endSpeech(session);
}

// Words are committed. Without words and not awake, the sound was noise or unrecognised, so the
// recogniser is reset. Awake without words does nothing: the user may be pausing after the wake
// word, and the wake timeout ends that.
void VoiceControlManager::endSpeech(Token session) {
    if (!currentUtterance_.empty()) {
        commitUtterance(currentUtterance_, session);
    } else if (!isAwake_) {
        if (sessionID_) bindRecognition(*sessionID_, true);
        setState(VoiceControlState::idle());
    }
}

void VoiceControlManager::handleRecognitionError(const VoiceServiceError& error, Token session, Token recognition) {
    if (sessionID_ != session || recognitionID_ != recognition || !running_) return;
    // Unlike a lost microphone, this ends the session and schedules no retry. The error is set
    // last because stop() publishes idle.
    stop();
    FenroLog::warning("Voice", "Speech recognition failed; voice control stopped.");
    setState(VoiceControlState::error(error.localizedDescription), VoiceControlErrorKind::engineFailure);
}

// MARK: - Processing

bool VoiceControlManager::isAIUsable(const AIConfig& ai) const {
    // Asked anew at each use and not stored, since consent can change between commit and request.
    // Without a privacy gate, the settings and the preflight check decide alone.
    if (!ai.isEnabled || AIService::preflightError(ai)) return false;
    return !environment_.privacy || environment_.privacy->authorizeAI(ai, RuntimePrivacy::Purpose::voice).has_value();
}

// Takes the text by value: callers pass currentUtterance_, which is emptied here.
void VoiceControlManager::commitUtterance(std::string text, Token session) {
    cancelTimer(debounce_);
    cancelTimer(wakeTimeout_);
    utteranceID_.reset();
    currentUtterance_.clear();
    // Kept so that handleTranscript() can recognise a partial that merely repeats this text.
    enqueuedText_ = text;
    resolving_ = true;
    const Token command = newToken();
    commandID_ = command;
    UtteranceCommit c;
    c.text = text;
    c.session = session;
    c.command = command;
    // Process, AI settings, target and lease are recorded at the moment of speaking. Later steps
    // compare against them, so an action can't land in an application brought to the front while
    // the AI was answering.
    c.pid = environment_.frontmostPID();
    c.ai = environment_.aiConfig();
    // The target is captured only if the utterance can still become a command: outside wake word
    // mode, when awake, when it names the wake word, or when the AI may find a near match. Other
    // overheard talk skips this work.
    bool capture = config_.triggerMode != VoiceTriggerMode::wakeWord || isAwake_ ||
                   VoiceCommandText::locateWakeWord(text, config_.wakeWord).has_value();
    if (!capture) capture = config_.preferLLMIntent && config_.wakeWordFuzzyMatch && isAIUsable(c.ai);
    c.hasTargetEnvironment = environment_.targetEnvironment.has_value();
    if (capture && environment_.targetEnvironment) c.snapshot = ActionTargetSnapshot::capture(*environment_.targetEnvironment);
    if (config_.preferLLMIntent && environment_.privacy) c.lease = environment_.privacy->captureContext(c.ai, RuntimePrivacy::Purpose::voice);
    // Logs the length and not the words, since this may be speech that wasn't meant for the
    // program.
    FenroLog::debug("Voice", "Utterance committed (" + std::to_string(UnicodeText::length(text)) + " characters).");
    // Cancelling goes through this flag and not through the scheduled step: the step still runs
    // but returns at isCurrent().
    auto task = std::make_shared<IntentTask>();
    intentTask_ = task;
    // Processing runs as its own step of the main loop, as a task would.
    environment_.schedule(0, weakly([c, task](VoiceControlManager& self) { self.processUtterance(c, task); }));
}

// Asked again after calls that let other code run. The endings pass no task, so for them the
// tokens and the enabled and suspended settings decide.
bool VoiceControlManager::isCurrent(Token session, Token command, const TaskPtr& task) const {
    return sessionID_ == session && commandID_ == command && !listeningSuspended_ && config_.isEnabled && !(task && task->cancelled);
}

// With a privacy gate, a missing lease counts as invalid; without one, only unchanged AI settings
// are required.
bool VoiceControlManager::isAIContextValid(const AIConfig& ai, const std::optional<RuntimePrivacy::ContextLease>& lease) const {
    if (environment_.aiConfig() != ai) return false;
    if (!environment_.privacy) return true;
    return lease && environment_.privacy->isCurrent(*lease);
}

void VoiceControlManager::processUtterance(const UtteranceCommit& c, const TaskPtr& task) {
    if (!isCurrent(c.session, c.command, task)) return;
    // With AI intent on, a change of settings or consent since the commit drops the utterance
    // without a message, even one that a local command would have matched.
    if (config_.preferLLMIntent && !isAIContextValid(c.ai, c.lease)) return finishSilently(c.session, c.command);
    const bool wakeMode = config_.triggerMode == VoiceTriggerMode::wakeWord;
    const VoiceCommandAnalysis a = VoiceCommandText::analyze(c.text, wakeMode ? std::optional(config_.wakeWord) : std::nullopt);
    const bool wakeInText = VoiceCommandText::locateWakeWord(c.text, config_.wakeWord).has_value();

    std::optional<VoiceCommandRejection> rejection = a.rejection;
    // A suspicion is not yet a refusal: earlier clauses, or refusing words inside the command,
    // lead to a full evaluation. The command goes first and the clauses follow, so "最小化" with the
    // clause "等一下" is evaluated as "最小化, 等一下".
    if (!rejection && (!a.precedingClauses.empty() || VoiceCommandText::classifyRejection(a.command))) {
        std::string joined = a.command;
        for (const auto& clause : a.precedingClauses) joined += ", " + clause;
        const VoiceCommandEvaluation e = environment_.evaluate(joined, config_.customAppAliases);
        if (!isCurrent(c.session, c.command, task)) return;
        if (const auto* r = e.as<VoiceCommandEvaluation::Rejected>()) rejection = r->rejection;
    }
    if (rejection) {
        // A refusal in talk that wasn't addressed to the program gets no message.
        if (wakeMode && !isAwake_ && !wakeInText) return finishSilently(c.session, c.command);
        return finishIgnored(c.session, c.command, localizedMessage(*rejection));
    }

    if (!wakeMode) return continueWithCommand(c, task, c.text, false);
    if (wakeInText) {
        isAwake_ = true;
        // If nothing follows the wake word the command is empty, and continueWithCommand() treats
        // it as a bare call.
        return continueWithCommand(c, task, UnicodeText::trimmed(textAfterWakeWords(c.text, config_.wakeWord).value_or("")), false);
    }
    if (isAwake_) {
        if (const auto loose = VoiceCommandText::locateWakeWordLoosely(c.text, config_.wakeWord)) {
            const auto chars = VoiceTextSupport::decode(c.text);
            return continueWithCommand(c, task, UnicodeText::trimmed(VoiceTextSupport::encode(std::u32string_view(chars).substr(loose->second))),
                                       false);
        }
        // Already awake, so the text needs no wake word and is taken as the command in full.
        return continueWithCommand(c, task, c.text, false);
    }
    // Not addressed by the exact wake word: only the AI can tell it was a near-homophone.
    if (!config_.preferLLMIntent || !config_.wakeWordFuzzyMatch || !isAIUsable(c.ai) || !environment_.fuzzy) {
        return finishSilently(c.session, c.command);
    }
    const auto aiLease = c.lease ? c.lease->networkAuthorization : std::nullopt;
    environment_.fuzzy(c.text, config_.wakeWord, c.ai, aiLease,
                       [weak = weak_from_this(), c, task](std::optional<WakeWordMatchResult> match) {
                           auto self = weak.lock();
                           // The answer can arrive after the session, the command or the task has
                           // ended, so this is checked before any state is touched.
                           if (!self || !self->isCurrent(c.session, c.command, task)) return;
                           if (!self->isAIContextValid(c.ai, c.lease) || !match || !match->detected) {
                               return self->finishSilently(c.session, c.command);
                           }
                           self->isAwake_ = true;
                           // Passing true records that the AI took part, so choose() checks
                           // consent once more before submitting, even if the command itself
                           // matches locally.
                           self->continueWithCommand(c, task, UnicodeText::trimmed(match->command), true);
                       });
}

void VoiceControlManager::publishBareWakeWord(Token session) {
    // Ends processing but leaves isAwake_ set, so the next utterance needs no wake word.
    // Processing must be off by the time the wake timeout fires, as the timeout does nothing while
    // resolving_ is true.
    resolving_ = false;
    commandID_.reset();
    setState(VoiceControlState::listening(""));
    scheduleWakeTimeout(session, awakeWindow);
}

void VoiceControlManager::continueWithCommand(const UtteranceCommit& c, const TaskPtr& task, std::string command, bool usedAI) {
    if (command.empty()) return publishBareWakeWord(c.session);
    const VoiceCommandEvaluation e = environment_.evaluate(command, config_.customAppAliases);
    if (!isCurrent(c.session, c.command, task)) return;
    if (const auto* r = e.as<VoiceCommandEvaluation::Rejected>()) return finishIgnored(c.session, c.command, localizedMessage(r->rejection));
    // Rejected has returned above, so whatever isn't a Command is read as Unrecognized.
    const std::string shown = e.as<VoiceCommandEvaluation::Command>() ? e.as<VoiceCommandEvaluation::Command>()->command.cleanedText
                                                                       : e.as<VoiceCommandEvaluation::Unrecognized>()->text;
    const bool wakeMode = config_.triggerMode == VoiceTriggerMode::wakeWord;
    // With the exact wake word in the text, handleTranscript() has already shown the line. After a
    // loose or AI match, or when none was spoken, the command is shown here.
    if (wakeMode && !VoiceCommandText::locateWakeWord(c.text, config_.wakeWord)) {
        setState(VoiceControlState::listening(shown));
        if (!isCurrent(c.session, c.command, task)) return;
    }
    if (c.hasTargetEnvironment) {
        // Checks the target before spending an AI request on it. The action isn't known yet, so
        // the empty action is validated; choose() repeats the check with the real one.
        const bool passes = c.snapshot && c.pid && c.snapshot->processIdentifier() == *c.pid && c.snapshot->validate(ActionModel::none());
        if (!passes) return finishTargetRejected(c.session, c.command, c.snapshot);
    }
    if (!isCurrent(c.session, c.command, task)) return;
    // Asked even when a local match exists. The callback may run before resolve returns, so
    // nothing follows it but the return.
    if (config_.preferLLMIntent && isAIUsable(c.ai) && environment_.resolve) {
        const auto aiLease = c.lease ? c.lease->networkAuthorization : std::nullopt;
        environment_.resolve(shown, c.ai, aiLease, [weak = weak_from_this(), c, task, e](std::optional<ParsedVoiceCommand> aiCommand) {
            auto self = weak.lock();
            if (!self || !self->isCurrent(c.session, c.command, task)) return;
            if (!self->isAIContextValid(c.ai, c.lease)) return self->finishSilently(c.session, c.command);
            self->choose(c, task, e, aiCommand, true);
        });
        return;
    }
    // Without a resolve request usedAI keeps its incoming value, which is true if the AI
    // recognised the wake word.
    choose(c, task, e, std::nullopt, usedAI);
}

void VoiceControlManager::choose(const UtteranceCommit& c, const TaskPtr& task, const VoiceCommandEvaluation& e,
                                 const std::optional<ParsedVoiceCommand>& aiCommand, bool usedAI) {
    std::optional<ParsedVoiceCommand> chosen;
    if (const auto* local = e.as<VoiceCommandEvaluation::Command>()) {
        chosen = local->command; // a local match wins over the AI's
    } else {
        chosen = aiCommand;
    }
    if (!chosen) return finishIgnored(c.session, c.command, tr("voice.ignored.unclear"));

    const auto front = environment_.frontmostPID();
    // An unknown process on either side counts as a changed target, so no action runs when it
    // isn't clear where it would land.
    if (!c.pid || !front || *front != *c.pid) {
        resolving_ = false;
        isAwake_ = false;
        if (running_ && sessionID_) bindRecognition(*sessionID_, true);
        if (isCurrent(c.session, c.command, task)) {
            setState(VoiceControlState::error(tr("voice.error.target_changed")), VoiceControlErrorKind::engineFailure);
        }
        return;
    }
    if (c.hasTargetEnvironment) {
        // The pid was tested above, so it can be dereferenced here. A missing snapshot fails the
        // check.
        const bool passes = c.snapshot && c.snapshot->processIdentifier() == *c.pid && c.snapshot->validate(chosen->action);
        if (!passes) return finishTargetRejected(c.session, c.command, c.snapshot);
    }
    if (!isCurrent(c.session, c.command, task)) return;
    // Drops the same command heard twice in quick succession. The same cleaned text sooner than
    // repeatWindow after the last recorded result is ignored; another command, or the same one
    // later, goes through.
    if (environment_.monotonicTime() - lastExecutionTime_ < repeatWindow && chosen->cleanedText == lastExecutedText_) {
        return finishSilently(c.session, c.command);
    }
    setState(VoiceControlState::executing(chosen->description));
    // The words of the command must not be heard again as a new utterance.
    if (running_ && sessionID_) bindRecognition(*sessionID_, true);
    if (!isCurrent(c.session, c.command, task)) return;
    // The last look at consent before submission, since the listeners of setState() and the new
    // binding ran after the earlier check.
    if (usedAI && !isAIContextValid(c.ai, c.lease)) return finishSilently(c.session, c.command);
    FenroLog::info("Voice", "Voice command matched; submitting its action.");
    submitCommand(*chosen, c, usedAI);
}

// MARK: - Endings

void VoiceControlManager::endUtterance() {
    // Leaves commandID_ in place, so the caller can still test for the current command and
    // schedule its return to idle. A new binding is made only while listening, as after
    // push-to-talk there is nothing to reset.
    resolving_ = false;
    isAwake_ = false;
    if (running_ && sessionID_) bindRecognition(*sessionID_, true);
}

void VoiceControlManager::finishIgnored(Token session, Token command, const std::string& message) {
    endUtterance();
    // Checked before the message and again after it, because a listener may have begun something
    // new, which an idle timer for this command shouldn't touch.
    if (!isCurrent(session, command)) return;
    setState(VoiceControlState::ignored(message));
    if (isCurrent(session, command)) scheduleIdleFeedback(session, command, idleAfterIgnored);
}

// Shows no message. The state stays as it was until the idle timer fires, so a line already on
// display doesn't linger.
void VoiceControlManager::finishSilently(Token session, Token command) {
    endUtterance();
    if (isCurrent(session, command)) scheduleIdleFeedback(session, command, idleAfterSilentEnding);
}

void VoiceControlManager::finishTargetRejected(Token session, Token command, const std::shared_ptr<ActionTargetSnapshot>& snapshot) {
    endUtterance();
    if (!isCurrent(session, command)) return;
    // A general reason is used unless the snapshot recorded its own. No idle timer is set, so the
    // error stays until something else changes the state.
    std::string key = ActionTargetSnapshot::contextUnavailableKey;
    if (snapshot) {
        if (auto rejected = snapshot->rejected()) key = *rejected;
    }
    setState(VoiceControlState::error(tr(key)), VoiceControlErrorKind::engineFailure);
}

void VoiceControlManager::scheduleIdleFeedback(Token session, Token command, double seconds) {
    cancelTimer(idleFeedback_);
    idleFeedback_ = environment_.schedule(seconds, weakly([session, command](VoiceControlManager& self) {
                                              // Compares the command as well as the session:
                                              // handleTranscript() clears commandID_ on new words,
                                              // so an old timer can't wipe the line of a new
                                              // utterance.
                                              if (self.sessionID_ == session && self.commandID_ == command) {
                                                  self.setState(VoiceControlState::idle());
                                              }
                                          }));
}

void VoiceControlManager::scheduleWakeTimeout(Token session, double seconds) {
    cancelTimer(wakeTimeout_);
    wakeTimeout_ = environment_.schedule(seconds, weakly([session](VoiceControlManager& self) {
                                             // Once a command is being processed the timeout
                                             // leaves it alone, and the ending of that command
                                             // clears isAwake_. Otherwise the manager goes back to
                                             // waiting for the wake word with a reset recogniser.
                                             if (self.sessionID_ != session || !self.isAwake_ || self.resolving_ || !self.running_) return;
                                             self.isAwake_ = false;
                                             self.bindRecognition(session, true);
                                             self.setState(VoiceControlState::idle());
                                         }));
}

// MARK: - Execution

void VoiceControlManager::submitCommand(const ParsedVoiceCommand& chosen, const UtteranceCommit& c, bool usedAI) {
    auto snapshot = c.snapshot;
    auto privacy = environment_.privacy;
    auto lease = c.lease;
    const ActionModel action = chosen.action;
    // The closure is the request's own validity test. A snapshot must still accept the action, and
    // if the AI took part the lease must still be current; without a snapshot, a purely local
    // command passes. It holds copies and not the manager, so it still works after the manager is
    // gone.
    auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [snapshot, action, usedAI, privacy, lease] {
        if (snapshot) {
            const bool valid = snapshot->validate(action);
            if (!usedAI || !valid) return valid;
            if (!privacy) return true;
        } else if (!usedAI || !privacy) {
            return true;
        }
        return lease.has_value() && privacy->isCurrent(*lease);
    });
    // Stored before dispatch, because the result can come back inside that call. Stored
    // afterwards, the fields would keep pointing to a finished command.
    executionRequest_ = request;
    submittedCommand_ = c.command;
    environment_.dispatch(action, c.pid, request,
                          [weak = weak_from_this(), session = c.session, command = c.command, chosen, snapshot](const ActionExecutionResult& result) {
                              if (auto self = weak.lock()) self->handleDispatchResult(result, session, command, chosen, snapshot);
                          });
}

void VoiceControlManager::handleDispatchResult(const ActionExecutionResult& result, Token session, Token command,
                                               const ParsedVoiceCommand& chosen, const std::shared_ptr<ActionTargetSnapshot>& snapshot) {
    // resolving_ is cleared right after this, so a second result for the same command is ignored.
    if (sessionID_ != session || commandID_ != command || !resolving_) return;
    resolving_ = false;
    submittedCommand_.reset();
    executionRequest_.reset();
    isAwake_ = false;
    // Feeds the repeat check in choose(). It runs for completed, submitted and indeterminate
    // results but not for failed or cancelled ones, so those can be tried again at once.
    const auto record = [&] {
        lastExecutionTime_ = environment_.monotonicTime();
        lastExecutedText_ = chosen.cleanedText;
    };
    if (const auto* failed = std::get_if<ActionExecutionResult::Failed>(&result.value)) {
        setState(VoiceControlState::error(failed->message), VoiceControlErrorKind::engineFailure);
    } else if (const auto* unsure = std::get_if<ActionExecutionResult::Indeterminate>(&result.value)) {
        // The outcome is unknown and the action may have taken effect, so it counts as executed
        // for the repeat check although an error is shown.
        record();
        setState(VoiceControlState::error(unsure->message), VoiceControlErrorKind::engineFailure);
    } else if (std::holds_alternative<ActionExecutionResult::Completed>(result.value) || std::holds_alternative<ActionExecutionResult::Submitted>(result.value)) {
        record();
        // The flag separates an action known to be completed from one that was merely submitted.
        setState(VoiceControlState::finished(chosen.description, std::holds_alternative<ActionExecutionResult::Completed>(result.value)));
        if (isCurrent(session, command)) {
            if (onCommandExecuted) onCommandExecuted(chosen);
            if (isCurrent(session, command)) scheduleIdleFeedback(session, command, idleAfterFinished);
        }
    } else {
        // The remaining results, such as a cancelled request, show the snapshot's reason if the
        // target was refused and go quietly to idle otherwise.
        std::optional<std::string> key = snapshot ? snapshot->rejected() : std::nullopt;
        if (key) {
            setState(VoiceControlState::error(tr(*key)), VoiceControlErrorKind::engineFailure);
        } else {
            setState(VoiceControlState::idle());
        }
    }
}

void VoiceControlManager::startPushToTalk() {
    if (!config_.isEnabled) return;
    // start() does nothing while a session exists, so the old one is stopped first. This also
    // withdraws a command that is still pending.
    stop();
    start();
}

void VoiceControlManager::stopPushToTalk() {
    if (!running_ || stoppingPTT_) return;
    // Set before the audio ends, because the final transcript calls finishPushToTalk(), which
    // returns unless this flag is set. The timer covers the case that no final text arrives.
    stoppingPTT_ = true;
    environment_.endAudio();
    const auto session = sessionID_;
    pttTimeout_ = environment_.schedule(pushToTalkReleaseLimit, weakly([session](VoiceControlManager& self) {
                                            if (self.sessionID_ == session) self.finishPushToTalk();
                                        }));
}

void VoiceControlManager::finishPushToTalk() {
    // Both the final transcript and the timer lead here; clearing the flag makes the first one
    // count and the second return.
    if (!stoppingPTT_ || !sessionID_) return;
    stoppingPTT_ = false;
    cancelTimer(pttTimeout_);
    // If the timer came first, the last partial text is still waiting and is committed now.
    if (!currentUtterance_.empty() && !resolving_) commitUtterance(currentUtterance_, *sessionID_);
    // Listening stops but sessionID_ stays, so the utterance just committed still counts as
    // current and can be carried out.
    running_ = false;
    environment_.stopCapture();
    environment_.stopRecognition();
}

} // namespace morvane
