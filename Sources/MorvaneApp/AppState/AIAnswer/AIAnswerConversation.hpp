#pragma once

#include "MorvaneApp/AppState/AIAnswer/AIAnswerLiveTranscript.hpp"
#include "MorvaneApp/AppState/AIAnswer/AIAnswerTranscript.hpp"
#include "MorvaneApp/AppState/AIAnswer/SmartLensRequests.hpp"
#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneCore/ElementReading/ActiveContext.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Workspace.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// What the request state shows in the header's dot.
enum class AIStatusDot { blue, cyan, green, orange, red };

// The drawing side of the answer window. The conversation tells it what to show; it reports the
// user's clicks and keys back through the conversation's operations. Main thread only.
class AIAnswerView {
public:
    virtual ~AIAnswerView() = default;
    // The whole content of the transcript view; an attached screen image is shown above it.
    virtual void showTranscript(const StyledText& text) = 0;
    // Takes away the tail the call before added, adds `added`, then `tail`: the answer still
    // arriving grows by what came, without the transcript being drawn again.
    virtual void appendToTranscript(const StyledText& added, const StyledText& tail) = 0;
    // The whole text of an answer, as plain text, in a window of its own that scrolls.
    virtual void showWholeText(const std::string& title, const std::string& text) = 0;
    virtual void scrollToEnd() = 0;
    virtual void setTitle(const std::string& title) = 0;
    // The badge text; the header is laid out again.
    virtual void setBadge(const std::string& text) = 0;
    virtual void setStatusDot(AIStatusDot dot) = 0;
    virtual void setSendButton(bool streaming, bool hasComposerText) = 0;
    virtual std::string composerText() const = 0;
    virtual void setComposerText(const std::string& text) = 0;
    // The composer takes the focus with its text selected.
    virtual void focusComposer() = 0;
    virtual void setReplaceEnabled(bool enabled) = 0;
    // The copy button's confirmation, and back.
    virtual void showCopyConfirmation(bool confirmed) = 0;
    // The screen image of the conversation (a JPEG in base64); false when it is none or no image.
    virtual bool setVisualContextImage(const std::optional<std::string>& jpegBase64) = 0;
    // Placed near the anchor (window-server coordinates), shown at full opacity, made key; the
    // application comes forward.
    virtual void present(const platform::Rect& nearRect) = 0;
    // The close fade; `done` runs when it ends.
    virtual void fadeOut(double seconds, std::function<void()> done) = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

// The replaceable services of the answer window.
struct AIAnswerEnvironment {
    AIStreamClient streamClient;
    AIConfigurationEnvironment configuration;
    // The application a replaced selection goes to: the frontmost one unless it is this program.
    std::function<std::optional<platform::RunningApplication>()> replacementTargetProvider;
    std::function<void(const std::string&)> copyText;
    // Work on the main loop, now or later.
    std::function<void(std::function<void()>)> post;
    std::function<void(double, std::function<void()>)> after;
    std::function<void(platform::ProcessID)> activate;
    std::function<bool(const std::string&, platform::ProcessID)> replaceSelectedText;
    std::function<void(const std::string& action, const std::string& error)> postActionFailure;
    std::function<ActiveContext()> activeContext;
    std::function<std::optional<std::string>(const AIConfig&, const std::set<std::string>&)> behaviorBrief;
    std::optional<std::string> ownBundleIdentifier;

    static AIAnswerEnvironment live();
    // After 0.08 s the target comes forward (unless it is this program), after another 0.08 s the
    // text replaces its selection; a refusal is announced as an action failure.
    void replaceSelectionLater(const platform::RunningApplication& target, const std::string& text) const;
    static std::optional<platform::RunningApplication> frontmostExternalApplication();
};

// The floating answer panel's conversation: its three ways in, the streamed request and its
// guards, the composer's send and stop, follow-ups, new chat, copy, replace and close. Each
// request carries its own identity; ending or leaving a request clears it first, so whatever the
// request still delivers later is dropped.
class AIAnswerConversation : public AIResponsePanel, public std::enable_shared_from_this<AIAnswerConversation> {
public:
    // The smart lens's chat asks with the same words (a literal: the view is terminated).
    static constexpr const char* conversationPrompt = SmartLensRequests::conversationPrompt.data();
    static constexpr const char* newChatPrompt = "You are a concise Linux desktop assistant.";
    static constexpr double closeFadeSeconds = 0.15;
    static constexpr double copyConfirmationSeconds = 1.2;
    static constexpr double replaceStepSeconds = 0.08;
    // The answer still arriving is drawn at most once in this time, whatever the rate of its tokens.
    static constexpr double frameSeconds = 1.0 / 60;

    static std::shared_ptr<AIAnswerConversation> make(std::shared_ptr<PresentationLog> log, AIAnswerEnvironment environment,
                                                      std::unique_ptr<AIAnswerView> view);
    ~AIAnswerConversation() override;

    // The presentations the application state asks for.
    void presentExistingResponse(const AIExistingResponse& response) override;
    void presentShortcutAssistant(const AIShortcutAssistantRequest& request) override;
    void present(const AIRequestPresentation& request) override;
    void beginConversation(const std::string& title, const std::optional<std::string>& selectedText, const platform::Rect& nearRect,
                           const AIConfig& config);

    // The controls.
    void sendOrStopClicked();
    void composerSubmitted();
    void composerTextChanged();
    void sendFollowUp();
    void startNewChat();
    void closeHUD();
    void orderOut();
    void copyResult();
    void replaceSelection();
    // True when the link was one of the window's own.
    bool handleTranscriptLink(const std::string& url);

    // The steps the presentations share.
    void prepareForPresentation(const platform::Rect& nearRect);
    // A new answer's first request: the empty composer, the thinking line, the window shown, the
    // prepared settings taken, then the stream.
    void streamFirstAnswer(const platform::Rect& nearRect, const AIConfigurationSession::PreparedContext& prepared,
                           std::string systemPrompt, const AIModelContent& content);
    bool startStream(const AIModelContent& content);
    void finishStream(const std::string& completeText);
    void showStreamError(const std::string& message, const AIConfig& config);
    void handleConfigurationInvalidated();
    void renderTranscript();

    // The state, read by the window and the tests.
    const std::vector<AIChatMessage>& conversation() const { return conversation_; }
    const std::string& accumulatedText() const { return accumulatedText_; }
    bool isStreaming() const { return isStreaming_; }
    const std::optional<UUID>& requestID() const { return requestID_; }
    std::int64_t presentationToken() const { return presentationToken_; }
    const std::optional<std::string>& configurationNotice() const { return configurationNotice_; }
    const std::optional<AIConfig>& activeConfig() const { return activeConfig_; }
    const std::string& activeSystemPrompt() const { return activeSystemPrompt_; }
    AIRequestPurpose requestPurpose() const { return requestPurpose_; }
    const AIAnswerTranscript::Expansion& expansion() const { return expansion_; }
    const std::optional<std::string>& originalSelectedText() const { return originalSelectedText_; }
    const std::optional<platform::RunningApplication>& targetApp() const { return targetApp_; }
    AIStatusDot statusDot() const { return statusDot_; }
    const std::shared_ptr<AIStreamTask>& currentTask() const { return currentTask_; }
    AIConfigurationSession& configurationSession() { return *session_; }
    AIAnswerView& view() { return *view_; }
    const std::string& lastActiveProfileName() const { return lastActiveProfileName_; }

private:
    AIAnswerConversation(std::shared_ptr<PresentationLog> log, AIAnswerEnvironment environment, std::unique_ptr<AIAnswerView> view);
    void setStatus(AIStatusDot dot);
    void updateSendButton();
    void dropRequest();
    void resetThoughts();
    // A new answer's state: no turns, no text, thoughts collapsed, these settings and purpose.
    void resetForAnswer(const AIConfig& config, AIRequestPurpose purpose, const std::optional<std::string>& selectedText);
    void setBadgeContext(const std::string& context);
    // The transcript's content when it is not the conversation's turns.
    void showOther(const StyledText& text);
    // The answer's tokens are drawn at the next frame; `drawFrame` draws what came since the last.
    void scheduleFrame();
    void drawFrame();
    void showTurns(AIAnswerTranscript::LiveAnswer::Frame* live);
    std::string lastAnswerText() const;

    AIAnswerEnvironment environment_;
    std::unique_ptr<AIAnswerView> view_;
    std::shared_ptr<AIConfigurationSession> session_;
    std::int64_t presentationToken_ = 0;
    std::shared_ptr<AIStreamTask> currentTask_;
    std::optional<UUID> requestID_;
    AIRequestPurpose requestPurpose_ = AIRequestPurpose::assistant;
    std::optional<std::string> configurationNotice_;
    std::string accumulatedText_;
    std::optional<std::string> originalSelectedText_;
    std::vector<AIChatMessage> conversation_;
    std::optional<AIConfig> activeConfig_;
    std::string activeSystemPrompt_;
    bool hasVisualContext_ = false;
    bool isStreaming_ = false;
    std::string lastActiveProfileName_;
    AIAnswerTranscript::Expansion expansion_;
    std::optional<platform::RunningApplication> targetApp_;
    AIStatusDot statusDot_ = AIStatusDot::blue;
    std::int64_t copyGeneration_ = 0;
    AIAnswerTranscript::LiveAnswer live_;
    // The transcript shows the turns and the live answer, whose frames may follow.
    bool liveShown_ = false;
    bool frameDue_ = false;
    double lastFrame_ = -1;
};

} // namespace morvane::app
