/*
 * Drives one AI answer panel: it opens the view for a request, streams the reply into a transcript
 * and then serves follow-ups, copying and replacing the selection. Each way in prepares a session
 * context, fills the state, calls prepareForPresentation and only then adopts that context;
 * startStream afterwards checks it and sends. Stream events are posted through the environment and
 * touch the state only while requestID_ and the adopted context still match. Tokens gather in
 * accumulatedText_ and are drawn at a limited frame rate, while settled turns live in
 * conversation_, which is also the history sent with the next question.
 */
#include "MorvaneApp/AppState/AIAnswer/AIAnswerConversation.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "MorvaneCore/Learning/BehaviorBrief.hpp"

#include "MorvaneApp/AppState/AIAnswer/AIErrorPresenter.hpp"
#include "MorvaneApp/AppState/AIAnswer/MarkdownLite.hpp"
#include "MorvaneCore/AI/AIShortcutAssistant.hpp"
#include "MorvaneCore/AI/AIThoughtParser.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/AppMenus/ContextExtractor.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/Platform.hpp"

namespace morvane::app {

namespace {
constexpr const char* labelEmoji = "\U0001F3F7\uFE0F ";

std::string trimmed(const std::string& text) { return PatternText::trimmingWhitespaceAndNewlines(text); }
} // namespace

// Nothing when there is no workspace service, no frontmost application, or when this process is
// itself in front, so the panel never becomes its own replacement target.
std::optional<platform::RunningApplication> AIAnswerEnvironment::frontmostExternalApplication() {
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    auto front = services->workspace->frontmostApplication();
    if (!front || front->pid == services->workspace->currentProcessID()) return std::nullopt;
    return front;
}

AIAnswerEnvironment AIAnswerEnvironment::live() {
    AIAnswerEnvironment e;
    e.streamClient = AIStreamClient::live();
    e.configuration = AIConfigurationEnvironment::live();
    e.replacementTargetProvider = [] { return frontmostExternalApplication(); };
    e.copyText = [](const std::string& text) {
        const auto services = platform::services();
        if (!services->pasteboard) return;
        services->pasteboard->clearContents();
        services->pasteboard->setString(text);
    };
    e.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    e.after = [](double seconds, std::function<void()> work) { platform::MainLoop::shared().after(seconds, std::move(work)); };
    e.activate = [](platform::ProcessID pid) { CooperativeAppActivation::activate(pid); };
    e.replaceSelectedText = [](const std::string& text, platform::ProcessID pid) { return ContextExtractor::replaceSelectedText(text, pid); };
    e.postActionFailure = [](const std::string& action, const std::string& error) {
        platform::NotificationCenter::defaultCenter().post(std::string(ActionDispatcher::failureNotification), {},
                                                           {{"action", action}, {"error", error}});
    };
    e.activeContext = [] { return ContextExtractor::extractCurrentContext(); };
    // Read by replaceSelectionLater to tell whether the target is this application, which is then
    // not activated.
    e.ownBundleIdentifier = std::string(ApplicationIdentity::bundleIdentifier);
    // The assistant's prompt carries the journal's summary of recent stroke habits, only while
    // every switch and the AI lease allow it.
    e.behaviorBrief = [](const AIConfig&, const std::set<std::string>& occupied) -> std::optional<std::string> {
        auto& manager = ConfigManager::shared();
        const auto brief = BehaviorLearning::briefForAI(manager.config(), occupied, BehaviorJournal::shared(), manager.privacy(),
                                                        platform::clock().wall());
        // Without a brief the system prompt is built from the profile alone.
        if (!brief) return std::nullopt;
        return brief->promptBlock();
    };
    return e;
}

// Works in two timed steps: after one replaceStepSeconds the target is activated, after another
// the text is replaced. The second wait gives the target time to come to the front before its
// selection is touched.
void AIAnswerEnvironment::replaceSelectionLater(const platform::RunningApplication& target, const std::string& text) const {
    if (!after) return;
    // The callbacks hold this copy instead of `this`, since they run after the panel has closed
    // and the conversation may be gone by then. The copy carries the same `after` tested above, so
    // the inner call needs no test of its own.
    auto environment = *this;
    after(AIAnswerConversation::replaceStepSeconds, [environment, target, text] {
        const bool own = FenroBundleIdentity::isSelfBundleIdentifier(target.bundleIdentifier, environment.ownBundleIdentifier);
        if (!own && environment.activate) environment.activate(target.pid);
        environment.after(AIAnswerConversation::replaceStepSeconds, [environment, target, text] {
            // A missing replace hook counts as a failure, just like a replacement that returned
            // false: both end in the failure notification.
            const bool replaced = environment.replaceSelectedText && environment.replaceSelectedText(text, target.pid);
            if (!replaced && environment.postActionFailure) {
                environment.postActionFailure(L10n::tr("ai.action.replace_selection"), L10n::tr("ai.error.replacement_target_changed"));
            }
        });
    });
}

// The session's callback is set here because a weak pointer to the conversation exists only once a
// shared pointer owns it, which is not yet so in the constructor. A strong pointer in the callback
// would make the conversation and its session keep each other alive.
std::shared_ptr<AIAnswerConversation> AIAnswerConversation::make(std::shared_ptr<PresentationLog> log, AIAnswerEnvironment environment,
                                                                 std::unique_ptr<AIAnswerView> view) {
    std::shared_ptr<AIAnswerConversation> conversation(new AIAnswerConversation(std::move(log), std::move(environment), std::move(view)));
    std::weak_ptr<AIAnswerConversation> weak = conversation;
    conversation->session_->onInvalidated = [weak] {
        if (auto self = weak.lock()) self->handleConfigurationInvalidated();
    };
    return conversation;
}

// The session is made from the member environment_, as the parameter has been moved from by then.
// This relies on environment_ being declared before session_ in the class, since members are
// initialised in declaration order.
AIAnswerConversation::AIAnswerConversation(std::shared_ptr<PresentationLog> log, AIAnswerEnvironment environment,
                                           std::unique_ptr<AIAnswerView> view)
    : AIResponsePanel(std::move(log)), environment_(std::move(environment)), view_(std::move(view)),
      session_(AIConfigurationSession::make(environment_.configuration)), lastActiveProfileName_(L10n::tr("profile.default_global")) {
    view_->setStatusDot(statusDot_);
}

// Cancels the running stream; events already posted find their weak pointer expired and do
// nothing.
AIAnswerConversation::~AIAnswerConversation() {
    if (currentTask_) currentTask_->cancel();
    session_->onInvalidated = nullptr;
}

void AIAnswerConversation::setStatus(AIStatusDot dot) {
    statusDot_ = dot;
    view_->setStatusDot(dot);
}

// The second argument tells whether there is something to send: a composer holding only spaces and
// line breaks counts as empty.
void AIAnswerConversation::updateSendButton() { view_->setSendButton(isStreaming_, !trimmed(view_->composerText()).empty()); }

// Forgets the request ID before cancelling, so events the cancel raises, or ones already queued,
// no longer match and are ignored. The partial text in accumulatedText_ is left alone: callers
// keep it as a turn or clear it themselves.
void AIAnswerConversation::dropRequest() {
    requestID_.reset();
    if (currentTask_) currentTask_->cancel();
    currentTask_.reset();
    isStreaming_ = false;
}

// Opened thoughts are remembered by index, so they must be forgotten whenever the conversation is
// replaced, or the same indices would open thoughts in the new one.
void AIAnswerConversation::resetThoughts() { expansion_ = {}; }

// Only resets the state; a request still running is cancelled later, in prepareForPresentation.
void AIAnswerConversation::resetForAnswer(const AIConfig& config, AIRequestPurpose purpose, const std::optional<std::string>& selectedText) {
    accumulatedText_.clear();
    originalSelectedText_ = selectedText;
    conversation_.clear();
    resetThoughts();
    activeConfig_ = config;
    requestPurpose_ = purpose;
    isStreaming_ = false;
}

void AIAnswerConversation::setBadgeContext(const std::string& context) { view_->setBadge(labelEmoji + context); }

// Replaces the whole transcript on screen without touching conversation_. Clearing liveShown_
// makes the next drawFrame redraw everything instead of appending tokens to a text that is not the
// live answer.
void AIAnswerConversation::showOther(const StyledText& text) {
    liveShown_ = false;
    view_->showTranscript(text);
}

// ---- Presentations ------------------------------------------------------------------------------

void AIAnswerConversation::prepareForPresentation(const platform::Rect& nearRect) {
    // Callers that want to show a notice must set it after this function, which clears it.
    configurationNotice_.reset();
    // Asked before the view is presented: once the panel is up this process may be the frontmost
    // one, and the live provider would then find no target.
    targetApp_ = environment_.replacementTargetProvider ? environment_.replacementTargetProvider() : std::nullopt;
    view_->setReplaceEnabled(targetApp_.has_value());
    // Outdates the end of a fade-out that closeHUD may have started, which would otherwise hide
    // the panel just presented again.
    ++presentationToken_;
    dropRequest();
    view_->present(nearRect);
    // Every road into the panel leaves the keyboard in its composer, the refusals too: a person
    // types right away, and a focused Copy button would take nothing of it.
    view_->focusComposer();
}

void AIAnswerConversation::present(const AIRequestPresentation& request) {
    AIResponsePanel::present(request);
    // The context is prepared from the request's own settings first and adopted only after the
    // panel has been set up, in streamFirstAnswer.
    const auto prepared = session_->prepareContext(request.config, request.authorization);
    view_->setTitle(request.title);
    resetForAnswer(request.config, request.purpose, request.selectedText);
    // Content other than an image passes nothing here, which also clears the picture of an earlier
    // request.
    const auto* vision = std::get_if<AIModelContent::Vision>(&request.content.value);
    hasVisualContext_ = view_->setVisualContextImage(vision ? std::optional<std::string>(vision->jpegBase64) : std::nullopt);
    if (request.contextDescription) {
        setBadgeContext(*request.contextDescription);
    } else {
        const bool selection = request.selectedText && !request.selectedText->empty();
        setBadgeContext(L10n::tr(selection ? "ai.hud.badge.selected_text" : "ai.hud.badge.global_gesture"));
    }
    streamFirstAnswer(request.nearRect, prepared, request.systemPrompt.value_or(conversationPrompt), request.content);
}

// The thinking line stands in the transcript until the first token is drawn. When startStream
// refuses the request, it redraws the transcript with its notice in place of that line.
void AIAnswerConversation::streamFirstAnswer(const platform::Rect& nearRect, const AIConfigurationSession::PreparedContext& prepared,
                                             std::string systemPrompt, const AIModelContent& content) {
    view_->setComposerText("");
    updateSendButton();
    showOther(AIAnswerTranscript::thinkingLine());
    setStatus(AIStatusDot::cyan);
    prepareForPresentation(nearRect);
    // Must come before startStream, which takes both its preflight check and its authorization
    // from the adopted context.
    session_->adoptPreparedContext(prepared);
    activeSystemPrompt_ = std::move(systemPrompt);
    startStream(content);
}

// Ends in one of three ways: the privacy gate gives no lease and the panel explains why, an
// initial query is streamed at once, or a welcome text is shown and the first request waits for
// the user.
void AIAnswerConversation::presentShortcutAssistant(const AIShortcutAssistantRequest& request) {
    AIResponsePanel::presentShortcutAssistant(request);
    const auto& profile = request.profile;
    lastActiveProfileName_ = profile.displayName();
    std::optional<RuntimePrivacy::AILease> lease;
    // Without a privacy object no lease is asked for, and the context is prepared with none.
    if (auto* privacy = environment_.configuration.privacy) {
        lease = privacy->authorizeAI(request.config, RuntimePrivacy::Purpose::anyFeature);
        // The gate lets nothing be sent: the panel opens on an answer saying so, with nothing of
        // the selection kept. Under unchanged settings the answer names what blocks a request;
        // only settings that moved since the request read them are a change of the settings,
        // which the notice (and the orange dot) then say as well.
        if (!lease) {
            const auto prepared = session_->prepareContext(request.config, std::nullopt);
            accumulatedText_.clear();
            conversation_.clear();
            resetThoughts();
            hasVisualContext_ = view_->setVisualContextImage(std::nullopt);
            originalSelectedText_.reset();
            activeConfig_ = request.config;
            requestPurpose_ = AIRequestPurpose::assistant;
            activeSystemPrompt_ = newChatPrompt;
            view_->setTitle(L10n::tr("ai.shortcut_assistant.title"));
            view_->setComposerText("");
            prepareForPresentation(request.nearRect);
            const auto settingsChanged = L10n::tr("ai.status.request_settings_changed");
            std::optional<std::string> reason;
            if (session_->adoptPreparedContext(prepared)) {
                configurationNotice_.reset();
                reason = session_->preflightMessage(AIRequestPurpose::assistant);
            } else {
                configurationNotice_ = settingsChanged;
            }
            // No reason under settings that were current when adopted: the gate moved in between.
            conversation_.push_back({AIChatMessage::Role::assistant, reason.value_or(settingsChanged)});
            setBadgeContext(L10n::tr("ai.hud.badge.selected_text"));
            setStatus(configurationNotice_ ? AIStatusDot::orange : AIStatusDot::green);
            renderTranscript();
            updateSendButton();
            return;
        }
    }
    // Holds the patterns of enabled rules in upper case, so patterns differing only in case give
    // one entry; a disabled rule does not occupy its pattern.
    std::set<std::string> occupied;
    for (const auto& rule : profile.rules) {
        if (rule.isEnabled) occupied.insert(PatternText::uppercased(rule.pattern));
    }
    const auto brief = environment_.behaviorBrief ? environment_.behaviorBrief(request.config, occupied) : std::nullopt;
    const auto systemPrompt = AIShortcutAssistant::buildSystemPrompt(profile, brief);
    const auto title = L10n::tr("ai.shortcut_assistant.title");
    // A missing and an empty query are treated alike: both go on to the welcome text below.
    if (request.initialQuery && !request.initialQuery->empty()) {
        const auto context = environment_.activeContext ? std::optional<ActiveContext>(environment_.activeContext()) : std::nullopt;
        const auto content = AIModelContent::text(AIShortcutAssistant::buildUserQuery(*request.initialQuery, context));
        const auto prepared = session_->prepareContext(request.config, lease);
        view_->setTitle(title);
        resetForAnswer(request.config, AIRequestPurpose::assistant, request.selectedText);
        hasVisualContext_ = view_->setVisualContextImage(std::nullopt);
        setBadgeContext(profile.displayName());
        streamFirstAnswer(request.nearRect, prepared, systemPrompt, content);
        return;
    }
    // Nothing is sent on this path. The welcome text is only shown and is no turn of
    // conversation_, so the first question goes out with an empty history.
    accumulatedText_.clear();
    conversation_.clear();
    resetThoughts();
    hasVisualContext_ = view_->setVisualContextImage(std::nullopt);
    activeConfig_ = request.config;
    isStreaming_ = false;
    activeSystemPrompt_ = systemPrompt;
    view_->setTitle(title);
    setBadgeContext(profile.displayName());
    originalSelectedText_ = request.selectedText;
    showOther(AIAnswerTranscript::shortcutAssistantWelcome(profile));
    view_->setComposerText("");
    updateSendButton();
    prepareForPresentation(request.nearRect);
    requestPurpose_ = AIRequestPurpose::assistant;
    // The lease obtained above goes into the adopted context, from which startStream takes the
    // authorization for the question typed later.
    session_->adoptPreparedContext(session_->prepareContext(request.config, lease));
}

// Shows a finished answer without sending anything. The prompt and the answer become ordinary
// turns, so a follow-up question carries them as history; a missing prompt or an empty answer adds
// no turn.
void AIAnswerConversation::presentExistingResponse(const AIExistingResponse& response) {
    AIResponsePanel::presentExistingResponse(response);
    const auto prepared = session_->prepareContext(response.config, std::nullopt);
    accumulatedText_.clear();
    conversation_.clear();
    if (response.userPrompt) conversation_.push_back({AIChatMessage::Role::user, *response.userPrompt});
    if (!response.text.empty()) conversation_.push_back({AIChatMessage::Role::assistant, response.text});
    resetThoughts();
    hasVisualContext_ = view_->setVisualContextImage(response.image);
    originalSelectedText_ = response.selectedText;
    activeConfig_ = response.config;
    requestPurpose_ = response.purpose;
    activeSystemPrompt_ = response.systemPrompt;
    view_->setTitle(response.title);
    view_->setComposerText("");
    prepareForPresentation(response.nearRect);
    // Set after prepareForPresentation, which clears the notice. When the settings have moved
    // since the response was made, that message takes the place of the response's own notice.
    configurationNotice_ = session_->adoptPreparedContext(prepared) ? response.notice
                                                                    : std::optional<std::string>(L10n::tr("ai.status.request_settings_changed"));
    setBadgeContext(L10n::tr("ai.hud.badge.selected_text"));
    setStatus(configurationNotice_ ? AIStatusDot::orange : AIStatusDot::green);
    renderTranscript();
    updateSendButton();
}

// Opens an empty conversation that waits for a question. The hint is drawn straight into the
// transcript and is not a turn, so it is never sent to the model as history.
void AIAnswerConversation::beginConversation(const std::string& title, const std::optional<std::string>& selectedText,
                                             const platform::Rect& nearRect, const AIConfig& config) {
    const auto prepared = session_->prepareContext(config, std::nullopt);
    accumulatedText_.clear();
    conversation_.clear();
    resetThoughts();
    hasVisualContext_ = view_->setVisualContextImage(std::nullopt);
    activeConfig_ = config;
    isStreaming_ = false;
    activeSystemPrompt_ = conversationPrompt;
    view_->setTitle(title);
    const bool selection = selectedText && !selectedText->empty();
    setBadgeContext(L10n::tr(selection ? "ai.hud.badge.selected_text" : "ai.hud.badge.free_qa"));
    originalSelectedText_ = selectedText;
    showOther(MarkdownLite::renderMarkdown(L10n::tr(selection ? "ai.hud.selected_text_ready" : "ai.hud.enter_question_start")));
    view_->setComposerText("");
    updateSendButton();
    prepareForPresentation(nearRect);
    requestPurpose_ = AIRequestPurpose::assistant;
    session_->adoptPreparedContext(prepared);
}

// ---- The request --------------------------------------------------------------------------------

bool AIAnswerConversation::startStream(const AIModelContent& content) {
    // True is returned only when the request is still the current one after the client was
    // started; sendFollowUp relies on this to decide whether the composer may be cleared.
    if (!activeConfig_) return false;
    // A refusal returns before conversation_ is changed, so the question that was not sent does
    // not appear as a turn.
    if (auto notice = session_->preflightMessage(requestPurpose_)) {
        configurationNotice_ = std::move(notice);
        renderTranscript();
        return false;
    }
    configurationNotice_.reset();
    accumulatedText_.clear();
    // Copied before the new question is added, because the question travels separately as
    // `content` and would otherwise be sent twice. After one question and its answer, a follow-up
    // goes out with 2 turns of history while conversation_ already holds 3.
    const auto history = conversation_;
    // Only text becomes a user turn; a request with an image adds none.
    if (const auto* text = std::get_if<AIModelContent::Text>(&content.value)) conversation_.push_back({AIChatMessage::Role::user, text->text});
    isStreaming_ = true;
    expansion_.isStreamingThoughtExpanded = false;
    updateSendButton();
    const UUID id = UUID::random();
    // Set before the client starts, since events may arrive before the start call has returned and
    // must already find their ID.
    requestID_ = id;
    std::weak_ptr<AIAnswerConversation> weak = weak_from_this();
    // Copied, so that a late event can still be posted after the conversation is gone.
    auto post = environment_.post;
    // Each event hops to the main loop and counts only while its request is still the current one.
    auto guarded = [weak, id, post](std::function<void(AIAnswerConversation&)> work) {
        post([weak, id, work = std::move(work)] {
            auto self = weak.lock();
            // Checked when the work runs, not when the event arrives: a token queued just before
            // the user pressed stop is still dropped.
            if (!self || self->requestID_ != id || !self->session_->isPreparedContextCurrent()) return;
            work(*self);
        });
    };
    auto onToken = [guarded](const std::string& token) {
        guarded([token](AIAnswerConversation& self) {
            self.accumulatedText_ += token;
            self.scheduleFrame();
        });
    };
    auto onComplete = [guarded](const std::string& text) {
        guarded([text](AIAnswerConversation& self) {
            // With the ID gone, later events of the same request are ignored, so an answer ends
            // only once.
            self.requestID_.reset();
            self.finishStream(text);
        });
    };
    // The settings are captured as they were sent, so the error is explained against those even if
    // activeConfig_ has changed meanwhile.
    auto onError = [guarded, config = *activeConfig_](const std::string& message) {
        guarded([message, config](AIAnswerConversation& self) {
            self.requestID_.reset();
            self.showStreamError(message, config);
        });
    };
    std::shared_ptr<AIStreamTask> task;
    if (environment_.streamClient.startWithAuthorization) {
        task = environment_.streamClient.startWithAuthorization(content, activeSystemPrompt_, history, *activeConfig_, session_->authorization(),
                                                                onToken, onComplete, onError);
    } else if (environment_.streamClient.start) {
        task = environment_.streamClient.start(content, activeSystemPrompt_, history, *activeConfig_, onToken, onComplete, onError);
    }
    // The request may already be over here, for instance when `post` runs work at once and the
    // answer completed inside the start call. Storing the task then would bring back one that
    // finishStream has already let go.
    if (requestID_ == id && session_->isPreparedContextCurrent()) {
        currentTask_ = task;
        return true;
    }
    if (task) task->cancel();
    return false;
}

// The complete text from the client becomes the turn, not the tokens gathered so far. Streaming is
// switched off and accumulatedText_ cleared before the redraw, so the answer is not drawn a second
// time as a live one.
void AIAnswerConversation::finishStream(const std::string& completeText) {
    currentTask_.reset();
    isStreaming_ = false;
    expansion_.isStreamingThoughtExpanded = false;
    updateSendButton();
    setStatus(AIStatusDot::green);
    accumulatedText_.clear();
    conversation_.push_back({AIChatMessage::Role::assistant, completeText});
    renderTranscript();
    view_->scrollToEnd();
}

void AIAnswerConversation::showStreamError(const std::string& message, const AIConfig& config) {
    currentTask_.reset();
    isStreaming_ = false;
    expansion_.isStreamingThoughtExpanded = false;
    updateSendButton();
    setStatus(AIStatusDot::red);
    const auto friendly = AIErrorPresenter::explain(message, config);
    if (!friendly) {
        renderTranscript();
        return;
    }
    // The card covers the transcript only on screen; the turns stay in conversation_ and return
    // with the next redraw.
    showOther(AIErrorPresenter::renderCard(*friendly));
}

void AIAnswerConversation::handleConfigurationInvalidated() {
    dropRequest();
    // What had arrived is kept as an assistant turn. As streaming is off by now, the redraw below
    // would otherwise leave it out.
    if (!accumulatedText_.empty()) {
        conversation_.push_back({AIChatMessage::Role::assistant, accumulatedText_});
        accumulatedText_.clear();
    }
    configurationNotice_ = L10n::tr("ai.status.request_settings_changed");
    updateSendButton();
    setStatus(AIStatusDot::orange);
    renderTranscript();
}

void AIAnswerConversation::renderTranscript() { showTurns(nullptr); }

// Draws the settled turns, then the live answer if one is streaming, then the notice. `live` is a
// frame that drawFrame has already taken from live_; with null the live answer is built again from
// its beginning.
void AIAnswerConversation::showTurns(AIAnswerTranscript::LiveAnswer::Frame* live) {
    auto text = AIAnswerTranscript::buildTranscript(conversation_, std::nullopt, expansion_);
    StyledText tail;
    const bool withLive = isStreaming_ && !accumulatedText_.empty();
    if (withLive) {
        AIAnswerTranscript::LiveAnswer::Frame frame;
        if (!live) {
            live_.reset();
            // The live answer gets the index it will have once finished: with only the question at
            // index 0 it is 1, and finishStream then adds it at 1. handleTranscriptLink relies on
            // the same numbering.
            frame = live_.advance(accumulatedText_, static_cast<std::int64_t>(conversation_.size()), expansion_);
            // Points into this block, so `live` must not be used after it.
            live = &frame;
        }
        text.append(live->added);
        tail = std::move(live->tail);
    }
    if (configurationNotice_) AIAnswerTranscript::appendNotice(*configurationNotice_, tail);
    // Every answer's shown length is bounded, so drawing them all again costs a bounded time.
    showOther(text);
    // Must follow showOther, which clears the flag; otherwise every frame would redraw the whole
    // transcript instead of appending.
    liveShown_ = withLive;
    if (!tail.runs.empty()) view_->appendToTranscript({}, tail);
}

void AIAnswerConversation::scheduleFrame() {
    // One waiting draw serves all tokens that come before it runs, since it reads accumulatedText_
    // only then.
    if (frameDue_) return;
    frameDue_ = true;
    std::weak_ptr<AIAnswerConversation> weak = weak_from_this();
    auto draw = [weak] {
        if (auto self = weak.lock()) {
            // Cleared before drawing, so that a token coming later can schedule the next frame.
            self->frameDue_ = false;
            self->drawFrame();
        }
    };
    // The first token after a pause shows at once; those after it wait for the next frame.
    const double wait = lastFrame_ < 0 ? 0 : lastFrame_ + frameSeconds - platform::clock().uptime();
    // With the last frame at 10.00 s and the clock at 10.01 s, the wait is frameSeconds less 0.01
    // s. Once a full frameSeconds has passed it is zero or negative and the draw is posted at
    // once.
    if (wait <= 0 || !environment_.after) {
        if (environment_.post) environment_.post(std::move(draw));
        else frameDue_ = false;
    } else {
        environment_.after(wait, std::move(draw));
    }
}

void AIAnswerConversation::drawFrame() {
    lastFrame_ = platform::clock().uptime();
    // A frame can come due after the answer has ended or was stopped; the transcript has been
    // settled by then.
    if (!isStreaming_ || accumulatedText_.empty()) return;
    // The first frame of an answer, or one after something else was shown, needs a full redraw.
    // After that only the new text and the tail are passed on, unless the frame asks to be drawn
    // whole.
    if (!liveShown_) {
        renderTranscript();
    } else {
        auto frame = live_.advance(accumulatedText_, static_cast<std::int64_t>(conversation_.size()), expansion_);
        if (frame.whole) {
            showTurns(&frame);
        } else {
            view_->appendToTranscript(frame.added, frame.tail);
        }
    }
    view_->scrollToEnd();
}

// ---- Controls -----------------------------------------------------------------------------------

void AIAnswerConversation::sendOrStopClicked() {
    if (!isStreaming_) return sendFollowUp();
    dropRequest();
    updateSendButton();
    setStatus(AIStatusDot::orange);
    // A stopped answer stays as an assistant turn and is part of the history of the next question.
    // When no token had come there is nothing to keep and the transcript is left as it is.
    if (!accumulatedText_.empty()) {
        conversation_.push_back({AIChatMessage::Role::assistant, accumulatedText_});
        accumulatedText_.clear();
        renderTranscript();
    }
}

void AIAnswerConversation::composerSubmitted() {
    // Submitting from the composer never stops a running answer; only the button does.
    if (isStreaming_) return;
    sendFollowUp();
}

void AIAnswerConversation::composerTextChanged() { updateSendButton(); }

void AIAnswerConversation::sendFollowUp() {
    const auto text = trimmed(view_->composerText());
    if (text.empty() || isStreaming_) return;
    // On a refusal the text stays in the composer, so the user can send it again.
    if (!startStream(AIModelContent::text(text))) return;
    view_->setComposerText("");
    updateSendButton();
    setStatus(AIStatusDot::cyan);
}

void AIAnswerConversation::startNewChat() {
    // Comes first, so that no late token of the old chat lands in the text cleared below.
    dropRequest();
    accumulatedText_.clear();
    conversation_.clear();
    hasVisualContext_ = view_->setVisualContextImage(std::nullopt);
    originalSelectedText_.reset();
    activeSystemPrompt_ = newChatPrompt;
    requestPurpose_ = AIRequestPurpose::assistant;
    // A new chat takes up the current settings; without a reader the earlier settings and context
    // stay in use.
    if (environment_.configuration.read) {
        activeConfig_ = environment_.configuration.read();
        session_->adoptPreparedContext(session_->prepareContext(*activeConfig_, std::nullopt));
    }
    configurationNotice_.reset();
    resetThoughts();
    showOther(MarkdownLite::renderMarkdown(L10n::tr("ai.hud.new_session_hint")));
    view_->setComposerText("");
    updateSendButton();
    setStatus(AIStatusDot::cyan);
    view_->focusComposer();
}

void AIAnswerConversation::closeHUD() {
    session_->invalidate();
    // If closing makes the token 5 and the panel is presented again during the fade, the token
    // becomes 6; the end of the fade still holds 5 and leaves the panel open.
    const auto token = ++presentationToken_;
    dropRequest();
    std::weak_ptr<AIAnswerConversation> weak = weak_from_this();
    view_->fadeOut(closeFadeSeconds, [weak, token] {
        auto self = weak.lock();
        if (!self || self->presentationToken_ != token) return;
        self->view_->orderOut();
    });
}

void AIAnswerConversation::orderOut() {
    dropRequest();
    session_->invalidate();
    view_->orderOut();
}

// The newest finished answer wins, even while a later one is streaming. The partial text is
// returned only when there is no assistant turn yet, as during the very first answer.
std::string AIAnswerConversation::lastAnswerText() const {
    for (auto it = conversation_.rbegin(); it != conversation_.rend(); ++it) {
        if (it->role == AIChatMessage::Role::assistant) return it->content;
    }
    return accumulatedText_;
}

void AIAnswerConversation::copyResult() {
    const auto text = lastAnswerText();
    const auto parsed = AIThoughtParser::parse(text);
    // Thoughts are left out of the copy, unless the answer consists of nothing else; then the
    // whole text is copied.
    if (environment_.copyText) environment_.copyText(parsed.answer.empty() ? text : parsed.answer);
    view_->showCopyConfirmation(true);
    // Each copy outdates the timers of earlier ones: after copies 1 and 2 in quick succession, the
    // timer of copy 1 sees generation 2 and leaves the confirmation showing for copy 2.
    const auto generation = ++copyGeneration_;
    std::weak_ptr<AIAnswerConversation> weak = weak_from_this();
    if (environment_.after) environment_.after(copyConfirmationSeconds, [weak, generation] {
            auto self = weak.lock();
            if (self && self->copyGeneration_ == generation) self->view_->showCopyConfirmation(false);
        });
}

void AIAnswerConversation::replaceSelection() {
    if (!targetApp_) return;
    const auto text = lastAnswerText();
    if (text.empty()) return;
    const auto parsed = AIThoughtParser::parse(text);
    const auto replacement = parsed.answer.empty() ? text : parsed.answer;
    const auto target = *targetApp_;
    // The panel closes before the replacement is scheduled, so that the target can come to the
    // front. With no target or no text, the returns above leave the panel open.
    closeHUD();
    environment_.replaceSelectionLater(target, replacement);
}

// False means the address is none of the transcript's own links. A recognised link returns true
// even when its index matches no answer.
bool AIAnswerConversation::handleTranscriptLink(const std::string& url) {
    const auto action = AIAnswerTranscript::parseLink(url);
    if (!action) return false;
    if (const auto* toggle = std::get_if<AIAnswerTranscript::ToggleThought>(&*action)) {
        auto& indices = expansion_.expandedThoughtIndices;
        // erase returns how many entries it removed: 0 means the thought was closed, so it is
        // opened now.
        if (!indices.erase(toggle->index)) indices.insert(toggle->index);
        renderTranscript();
    } else if (std::holds_alternative<AIAnswerTranscript::ToggleStreamingThought>(*action)) {
        expansion_.isStreamingThoughtExpanded = !expansion_.isStreamingThoughtExpanded;
        renderTranscript();
    } else if (const auto* show = std::get_if<AIAnswerTranscript::ShowAnswer>(&*action)) {
        // A negative index turns into a huge unsigned value here, fails both comparisons below and
        // shows nothing.
        const auto index = static_cast<std::size_t>(show->index);
        if (index < conversation_.size()) {
            view_->showWholeText(L10n::tr("ai.hud.whole_answer.title"), conversation_[index].content);
        } else if (index == conversation_.size() && !accumulatedText_.empty()) {
            view_->showWholeText(L10n::tr("ai.hud.whole_answer.title"), accumulatedText_);
        }
    } else {
        // The question goes through the composer like a typed one. While an answer is streaming,
        // sendFollowUp returns early and the question stays there to be sent later.
        view_->setComposerText(std::get<AIAnswerTranscript::Ask>(*action).question);
        sendFollowUp();
    }
    return true;
}

} // namespace morvane::app
