#pragma once

#include "MorvaneApp/AppState/AIAnswer/AIAnswerConversation.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include <QImage>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRectF>
#include <QTextDocument>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextBrowser;

namespace morvane::app {

class FirstKeysHold;
class HUDHeaderIconButton;
class ModernGlassButton;

// The answer panel's frames, in its own coordinates (origin top left, y down), from the widths the
// header and the footer have and the natural widths of the title and the badge text.
namespace AIResponseHUDLayout {
inline constexpr double headerHeight = 52;
inline constexpr double footerHeight = 66;
// The header starts at its own margin: the window manager draws the window's buttons in its own
// frame, outside the panel, so nothing of the header has to keep clear of them.
inline constexpr double tileX = 16;
inline constexpr double statusDotX = tileX + 22;
inline constexpr double titleX = tileX + 34;
struct Header {
    QRectF title;
    std::optional<QRectF> badge; // none: hidden
    QRectF badgeLabel;           // in the badge
};
Header header(double width, double titleTextWidth, double badgeTextWidth, bool badgeEmpty);
struct Composer {
    QRectF capsule; // in the footer
    QRectF button;  // in the capsule
    QRectF field;   // in the capsule
};
Composer composer(double footerWidth);
// The screen image above the transcript: at most 360 × 160, never under 16 × 16.
QSizeF visualCardImageSize(QSizeF imageSize);
} // namespace AIResponseHUDLayout

// Styled runs as a Qt document, their colours resolved for one appearance.
namespace StyledTextDocument {
QColor resolve(const TextColor& color, bool dark);
void fill(QTextDocument& document, const StyledText& text, bool dark, const QImage* visualCard = nullptr);
// Takes away everything from `position` on, then writes `text` at the end as `fill` writes it; one
// change of the document, laid out once. Answers where the text begins.
int replaceFrom(QTextDocument& document, int position, const StyledText& text, bool dark);
} // namespace StyledTextDocument

// The floating answer panel: header with its tile, status dot, title, badge, copy and new-chat
// buttons; the transcript; the composer with send and stop. It draws what its conversation asks
// and reports the user's clicks and keys back.
class QtAIResponseHUDWindow final : public AIAnswerView {
public:
    QtAIResponseHUDWindow();
    ~QtAIResponseHUDWindow() override;

    // The window and its conversation, ready for the application state.
    static std::shared_ptr<AIAnswerConversation> make(std::shared_ptr<PresentationLog> log, AIAnswerEnvironment environment);
    static QtAIResponseHUDWindow* of(AIAnswerConversation& conversation);

    void attach(AIAnswerConversation* conversation) { conversation_ = conversation; }

    void showTranscript(const StyledText& text) override;
    void appendToTranscript(const StyledText& added, const StyledText& tail) override;
    void showWholeText(const std::string& title, const std::string& text) override;
    void scrollToEnd() override;
    void setTitle(const std::string& title) override;
    void setBadge(const std::string& text) override;
    void setStatusDot(AIStatusDot dot) override;
    void setSendButton(bool streaming, bool hasComposerText) override;
    std::string composerText() const override;
    void setComposerText(const std::string& text) override;
    void focusComposer() override;
    void setReplaceEnabled(bool enabled) override;
    void showCopyConfirmation(bool confirmed) override;
    bool setVisualContextImage(const std::optional<std::string>& jpegBase64) override;
    void present(const platform::Rect& nearRect) override;
    void fadeOut(double seconds, std::function<void()> done) override;
    void orderOut() override;
    bool isVisible() const override;

    QWidget& panel() { return *panel_; }
    // Floats above the other windows on every desktop, framed by the window manager, in the taskbar.
    static OverlayWindowPolicy windowPolicy();
    QTextBrowser& transcriptView() { return *transcript_; }
    // The window of an answer's whole text, once one was asked for.
    QPlainTextEdit* wholeTextView() const { return wholeText_.get(); }
    KitColor statusDotColor() const;
    bool isShowingStopButton() const { return streamingButton_; }
    // Whatever the transcript shows now, as plain text.
    QString transcriptText() const;
    QString titleText() const { return titleText_; }
    QString badgeText() const { return badgeText_; }
    // The transcript's last content, to redraw it in another appearance.
    const StyledText& lastTranscript() const { return lastTranscript_; }
    // Lays the header and the composer out for the current width.
    void layoutHeader();
    void layoutComposer();
    void applyTheme();
    // Where the panel places itself (window-server coordinates); the live screens when unset.
    std::function<QRectF(QSizeF, QRectF)> placement;

private:
    friend class AIResponseHUDPanel;
    void build();
    void linkClicked(const QUrl& url);
    void redrawTranscript();

    AIAnswerConversation* conversation_ = nullptr;
    std::unique_ptr<QWidget> panel_;
    // Keeps what is typed as the panel opens from the window behind it until it has the focus.
    FirstKeysHold* firstKeys_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* statusDot_ = nullptr;
    QLabel* title_ = nullptr;
    QString titleText_;
    QString badgeText_;
    QWidget* badge_ = nullptr;
    QLabel* badgeLabel_ = nullptr;
    HUDHeaderIconButton* copyButton_ = nullptr;
    HUDHeaderIconButton* newChatButton_ = nullptr;
    QWidget* headerDivider_ = nullptr;
    QTextBrowser* transcript_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* footDivider_ = nullptr;
    QWidget* composerCapsule_ = nullptr;
    QLineEdit* composerField_ = nullptr;
    HUDHeaderIconButton* sendOrStopButton_ = nullptr;
    QLabel* shortcutTips_ = nullptr;
    std::unique_ptr<ModernGlassButton> replaceButton_;
    AIStatusDot dot_ = AIStatusDot::blue;
    bool streamingButton_ = false;
    std::optional<QImage> visualImage_;
    StyledText lastTranscript_;
    // What the last append put after it, and where in the document that begins.
    StyledText lastTail_;
    int tailStart_ = 0;
    std::unique_ptr<QPlainTextEdit> wholeText_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    // The close fade while it runs; a presentation stops it, so it cannot dim the panel shown again.
    QPointer<QPropertyAnimation> closeFade_;
    void stopCloseFade();
};

} // namespace morvane::app
