#pragma once

#include "MorvaneApp/AppState/AIAnswer/AIAnswerConversation.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane::app {

// What the result bubble's window shows; the bubble reports its buttons back. Main thread only.
class MicroResultBubbleView {
public:
    virtual ~MicroResultBubbleView() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setIcon(const std::string& symbol) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void scrollToEnd() = 0;
    virtual void setButtons(bool copy, bool replace, bool pin) = 0;
    virtual void showCopyConfirmation(bool confirmed) = 0;
    // Near the anchor (window-server coordinates): below it, else above, else centred.
    virtual void present(const platform::Rect& nearRect) = 0;
    virtual void orderOut() = 0;
    virtual std::string titleText() const = 0;
    // The bubble's own top-left corner, where a pin goes.
    virtual platform::Point origin() const = 0;
};

// A small bubble with one short AI result near what it concerns: a finished text, or one prompt
// streamed in. Copy, replace in place, pin and moving on into the answer panel. Every request has
// a generation; completion, error, a settings change and every close raise it, so a callback of
// an older request does nothing. Only the smart lens opens it, and the program never shows that.
class MicroResultBubble : public std::enable_shared_from_this<MicroResultBubble> {
public:
    struct Pin {
        std::function<void(const std::string& jpegBase64, platform::Point)> image;
        std::function<void(const std::string& text, const std::string& title, platform::Point)> text;
    };

    static std::shared_ptr<MicroResultBubble> make(AIAnswerEnvironment environment, std::unique_ptr<MicroResultBubbleView> view, Pin pin,
                                                   std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel);
    ~MicroResultBubble();

    void presentText(const std::string& title, const std::string& icon, const std::string& text, const std::optional<std::string>& selectedText,
                     const std::optional<std::string>& image, const platform::Rect& nearRect, const std::optional<AIConfig>& config,
                     AIRequestPurpose purpose);
    void streamPrompt(const std::string& title, const std::string& icon, const std::string& prompt, const std::string& systemPrompt,
                      const std::optional<std::string>& selectedText, const std::optional<std::string>& image, const platform::Rect& nearRect,
                      const AIConfig& config, AIRequestPurpose purpose);
    void copyResult();
    void replaceInPlace();
    void pinToDesktop();
    void expandToFullHUD();
    void closeBubble();
    void handleConfigurationInvalidated();

    std::int64_t requestGeneration() const { return requestGeneration_; }
    bool isStreaming() const { return streaming_; }
    const std::string& accumulatedText() const { return accumulatedText_; }
    const std::optional<std::string>& displayNotice() const { return displayNotice_; }
    const std::optional<std::string>& originalSelectionText() const { return originalSelectionText_; }
    const std::optional<AIConfig>& activeConfig() const { return activeConfig_; }
    const std::optional<platform::RunningApplication>& targetApp() const { return targetApp_; }
    const std::shared_ptr<AIStreamTask>& currentTask() const { return currentTask_; }

private:
    MicroResultBubble(AIAnswerEnvironment environment, std::unique_ptr<MicroResultBubbleView> view, Pin pin,
                      std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel);
    void updateActionButtons();
    void stopRequest();
    void showWithNotice();

    AIAnswerEnvironment environment_;
    std::unique_ptr<MicroResultBubbleView> view_;
    Pin pin_;
    std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel_;
    std::shared_ptr<AIConfigurationSession> session_;
    std::shared_ptr<AIStreamTask> currentTask_;
    AIRequestPurpose requestPurpose_ = AIRequestPurpose::assistant;
    std::optional<std::string> userPrompt_;
    bool streaming_ = false;
    std::optional<std::string> displayNotice_;
    std::int64_t requestGeneration_ = 0;
    std::string accumulatedText_;
    std::optional<AIConfig> activeConfig_;
    std::string activeSystemPrompt_;
    std::optional<std::string> originalSelectionText_;
    std::optional<std::string> visualImage_;
    platform::Rect anchorRect_{};
    std::optional<platform::RunningApplication> targetApp_;
    std::int64_t copyGeneration_ = 0;
};

} // namespace morvane::app
