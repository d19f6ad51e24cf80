/*
 * Fills the bubble with a finished text or with a prompt streamed in, then passes the result to
 * the clipboard, the target application, a pin or the answer panel. Both ways in prepare a
 * configuration context, raise requestGeneration_, cancel the running task and adopt the context
 * before anything is sent. Stream callbacks travel through the environment's post and count only
 * while their generation and the adopted context are current. The buttons follow accumulatedText_,
 * targetApp_ and visualImage_, so they are updated whenever one of these changes. Closing ends the
 * request and the session's context but leaves the text in place.
 */
#include "MorvaneApp/AppState/AIAnswer/MicroResultBubble.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane::app {

std::shared_ptr<MicroResultBubble> MicroResultBubble::make(AIAnswerEnvironment environment, std::unique_ptr<MicroResultBubbleView> view, Pin pin,
                                                           std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel) {
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<MicroResultBubble> bubble(new MicroResultBubble(std::move(environment), std::move(view), std::move(pin), std::move(answerPanel)));
    // A strong pointer in the hook would close a circle (bubble, session, hook, bubble), and the
    // destructor would never run.
    std::weak_ptr<MicroResultBubble> weak = bubble;
    bubble->session_->onInvalidated = [weak] {
        if (auto self = weak.lock()) self->handleConfigurationInvalidated();
    };
    return bubble;
}

// The session is built from the member environment_, since the parameter has been moved from by
// then; this relies on environment_ being declared before session_.
MicroResultBubble::MicroResultBubble(AIAnswerEnvironment environment, std::unique_ptr<MicroResultBubbleView> view, Pin pin,
                                     std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel)
    : environment_(std::move(environment)), view_(std::move(view)), pin_(std::move(pin)), answerPanel_(std::move(answerPanel)),
      session_(AIConfigurationSession::make(environment_.configuration)) {}

// Posted callbacks hold the bubble weakly and can no longer lock it here, so the generation need
// not be raised.
MicroResultBubble::~MicroResultBubble() {
    if (currentTask_) currentTask_->cancel();
    session_->onInvalidated = nullptr;
}

void MicroResultBubble::updateActionButtons() {
    const bool hasText = !accumulatedText_.empty();
    // Replacing needs a text and a target, pinning a text or an image: an image with no text yet
    // gives false, false, true.
    view_->setButtons(hasText, hasText && targetApp_.has_value(), hasText || visualImage_.has_value());
}

void MicroResultBubble::stopRequest() {
    // Raised before the cancel, so a callback that the cancel sets off already counts as outdated.
    // The text received so far stays.
    ++requestGeneration_;
    streaming_ = false;
    if (currentTask_) currentTask_->cancel();
    currentTask_.reset();
}

// The notice is joined to the text in the view only. accumulatedText_ stays free of it, so
// copying, replacing and pinning never carry it: text "abc" with notice "N" shows "abc", a blank
// line, then "N".
void MicroResultBubble::showWithNotice() {
    if (!displayNotice_) return view_->setText(accumulatedText_);
    view_->setText(accumulatedText_.empty() ? *displayNotice_ : accumulatedText_ + "\n\n" + *displayNotice_);
}

void MicroResultBubble::presentText(const std::string& title, const std::string& icon, const std::string& text,
                                    const std::optional<std::string>& selectedText, const std::optional<std::string>& image,
                                    const platform::Rect& nearRect, const std::optional<AIConfig>& config, AIRequestPurpose purpose) {
    const AIConfig chosen = config ? *config : (environment_.configuration.read ? environment_.configuration.read() : AIConfig{});
    const auto prepared = session_->prepareContext(chosen, std::nullopt);
    if (currentTask_) currentTask_->cancel();
    currentTask_.reset();
    ++requestGeneration_;
    streaming_ = false;
    displayNotice_.reset();
    activeSystemPrompt_ = AIAnswerConversation::newChatPrompt;
    activeConfig_ = chosen;
    // The outcome is not needed: a finished text sends nothing and is shown either way.
    session_->adoptPreparedContext(prepared);
    requestPurpose_ = purpose;
    userPrompt_.reset();
    view_->setTitle(title);
    view_->setIcon(icon);
    accumulatedText_ = text;
    view_->setText(text);
    // Without a selection the shown text stands in for it, and expandToFullHUD hands that on.
    originalSelectionText_ = selectedText ? selectedText : std::optional<std::string>(text);
    visualImage_ = image;
    anchorRect_ = nearRect;
    // Looked up before present(), so showing the window cannot influence which application is
    // found.
    targetApp_ = environment_.replacementTargetProvider ? environment_.replacementTargetProvider() : std::nullopt;
    updateActionButtons();
    view_->present(nearRect);
}

void MicroResultBubble::streamPrompt(const std::string& title, const std::string& icon, const std::string& prompt, const std::string& systemPrompt,
                                     const std::optional<std::string>& selectedText, const std::optional<std::string>& image,
                                     const platform::Rect& nearRect, const AIConfig& config, AIRequestPurpose purpose) {
    const auto prepared = session_->prepareContext(config, std::nullopt);
    view_->setTitle(title);
    view_->setIcon(icon);
    accumulatedText_.clear();
    // The placeholder goes to the view alone; accumulatedText_ is empty, so copy and replace stay
    // off until a chunk arrives.
    view_->setText(L10n::tr("ai.hud.bubble.analyzing"));
    originalSelectionText_ = selectedText;
    visualImage_ = image;
    anchorRect_ = nearRect;
    activeConfig_ = config;
    requestPurpose_ = purpose;
    userPrompt_ = prompt;
    displayNotice_.reset();
    streaming_ = false;
    activeSystemPrompt_ = systemPrompt;
    targetApp_ = environment_.replacementTargetProvider ? environment_.replacementTargetProvider() : std::nullopt;
    updateActionButtons();
    // The callbacks below keep this number by value; any later raise cuts them off.
    const auto generation = ++requestGeneration_;
    if (currentTask_) currentTask_->cancel();
    currentTask_.reset();
    session_->adoptPreparedContext(prepared);
    // Must follow the adoption, because it judges the adopted snapshot. With a notice no request
    // starts, but the bubble still appears to show it.
    if (auto notice = session_->preflightMessage(purpose)) {
        displayNotice_ = *notice;
        view_->setText(*notice);
    } else {
        streaming_ = true;
        std::weak_ptr<MicroResultBubble> weak = weak_from_this();
        auto post = environment_.post;
        // Wraps a callback's work so that the checks run when the posted work runs, not when it is
        // posted: a chunk of generation 4 still waiting when a close raises the number to 5 is
        // dropped. The context check can itself fire onInvalidated, so a settings change found
        // here ends the request and shows its notice.
        auto guarded = [weak, generation, post](std::function<void(MicroResultBubble&)> work) {
            post([weak, generation, work = std::move(work)] {
                auto self = weak.lock();
                if (!self || self->requestGeneration_ != generation || !self->session_->isPreparedContextCurrent()) return;
                work(*self);
            });
        };
        auto onChunk = [guarded](const std::string& chunk) {
            guarded([chunk](MicroResultBubble& self) {
                self.accumulatedText_ += chunk;
                self.view_->setText(self.accumulatedText_);
                self.updateActionButtons();
                self.view_->scrollToEnd();
            });
        };
        auto onComplete = [guarded](const std::string& text) {
            guarded([text](MicroResultBubble& self) {
                // Whatever this request still has waiting is now outdated, so a late chunk cannot
                // be added to the final text.
                ++self.requestGeneration_;
                self.currentTask_.reset();
                self.streaming_ = false;
                // The complete text replaces the collected chunks instead of being added to them.
                self.accumulatedText_ = text;
                self.view_->setText(text);
                self.updateActionButtons();
            });
        };
        auto onError = [guarded](const std::string& message) {
            guarded([message](MicroResultBubble& self) {
                ++self.requestGeneration_;
                self.currentTask_.reset();
                self.streaming_ = false;
                // The partial text is kept with the error beneath it, so it can still be copied or
                // pinned.
                self.displayNotice_ = "\u274C " + message;
                self.showWithNotice();
                self.updateActionButtons();
            });
        };
        std::shared_ptr<AIStreamTask> task;
        const auto content = AIModelContent::text(prompt);
        if (environment_.streamClient.startWithAuthorization) {
            task = environment_.streamClient.startWithAuthorization(content, systemPrompt, {}, config, session_->authorization(), onChunk, onComplete,
                                                                    onError);
        } else if (environment_.streamClient.start) {
            task = environment_.streamClient.start(content, systemPrompt, {}, config, onChunk, onComplete, onError);
        }
        // If post runs work at once, the request may end inside the start call and raise the
        // generation. Storing its task then would leave a finished request as the current one, so
        // it is cancelled instead.
        if (generation == requestGeneration_ && session_->isPreparedContextCurrent()) {
            currentTask_ = task;
        } else if (task) {
            task->cancel();
        }
    }
    view_->present(nearRect);
}

// Reached through the session's hook, also after a request has finished, as long as the bubble was
// not closed. The text stays, with the notice below it.
void MicroResultBubble::handleConfigurationInvalidated() {
    stopRequest();
    displayNotice_ = L10n::tr("ai.status.request_settings_changed");
    showWithNotice();
    updateActionButtons();
}

void MicroResultBubble::copyResult() {
    if (accumulatedText_.empty()) return;
    if (environment_.copyText) environment_.copyText(accumulatedText_);
    view_->showCopyConfirmation(true);
    // Each copy restarts the confirmation's time: after a second copy the first timer holds 1,
    // finds 2 and leaves the confirmation standing.
    const auto generation = ++copyGeneration_;
    std::weak_ptr<MicroResultBubble> weak = weak_from_this();
    if (environment_.after) environment_.after(AIAnswerConversation::copyConfirmationSeconds, [weak, generation] {
            auto self = weak.lock();
            if (self && self->copyGeneration_ == generation) self->view_->showCopyConfirmation(false);
        });
}

void MicroResultBubble::replaceInPlace() {
    if (accumulatedText_.empty() || !targetApp_) return;
    const auto target = *targetApp_;
    const auto text = accumulatedText_;
    closeBubble();
    environment_.replaceSelectionLater(target, text);
}

// An image takes precedence over text. With neither, the bubble stays open.
void MicroResultBubble::pinToDesktop() {
    const auto at = view_->origin();
    if (visualImage_) {
        if (pin_.image) pin_.image(*visualImage_, at);
    } else if (!accumulatedText_.empty()) {
        if (pin_.text) pin_.text(accumulatedText_, view_->titleText(), at);
    } else {
        return;
    }
    closeBubble();
}

void MicroResultBubble::expandToFullHUD() {
    const AIConfig config = activeConfig_ ? *activeConfig_ : (environment_.configuration.read ? environment_.configuration.read() : AIConfig{});
    const auto answer = accumulatedText_;
    const auto question = userPrompt_;
    const auto purpose = requestPurpose_;
    // An existing notice wins. Otherwise a running stream is reported as paused, because closing
    // cancels it; streaming_ must be read before closeBubble() clears it.
    std::optional<std::string> notice = displayNotice_;
    if (!notice && streaming_) notice = L10n::tr("ai.status.request_paused");
    const auto title = view_->titleText();
    const auto image = visualImage_;
    const auto selection = originalSelectionText_;
    const auto systemPrompt = activeSystemPrompt_;
    const auto anchor = anchorRect_;
    closeBubble();
    // Asked for only after the bubble has closed; without a panel it simply stays closed.
    auto hud = answerPanel_ ? answerPanel_() : nullptr;
    if (!hud) return;
    hud->presentExistingResponse(AIExistingResponse{.title = title,
                                                    .text = answer,
                                                    .selectedText = selection,
                                                    .image = image,
                                                    .userPrompt = question,
                                                    .systemPrompt = systemPrompt,
                                                    .notice = notice,
                                                    .nearRect = anchor,
                                                    .config = config,
                                                    .purpose = purpose});
}

// Invalidating the session drops its snapshot without calling the hook, so closing shows no
// notice, and later settings changes leave the closed bubble alone.
void MicroResultBubble::closeBubble() {
    ++requestGeneration_;
    streaming_ = false;
    session_->invalidate();
    if (currentTask_) currentTask_->cancel();
    currentTask_.reset();
    view_->orderOut();
}

} // namespace morvane::app
