#pragma once

#include "MorvaneApp/AppState/AIAnswer/MicroResultBubble.hpp"
#include "MorvaneApp/UI/Common/HUDChrome.hpp"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTextEdit;

namespace morvane::app {

class SymbolImageView;

// The bubble's place, in the designs' coordinates (y up): below the anchor, else above, else
// centred in the visible frame; never larger than the visible frame less 24.
namespace MicroResultBubbleLayout {
QRectF frame(QSizeF size, const QRectF& anchor, const QRectF& visibleFrame);
// The title's width for a header width: never under 40.
double titleWidth(double headerWidth);
} // namespace MicroResultBubbleLayout

// The result bubble drawn with Qt: header with symbol, title, pin and expand; the text; copy,
// replace and expand at the foot.
class QtMicroResultBubbleWindow final : public MicroResultBubbleView {
public:
    QtMicroResultBubbleWindow();
    ~QtMicroResultBubbleWindow() override;
    static std::shared_ptr<MicroResultBubble> make(AIAnswerEnvironment environment,
                                                   std::function<std::shared_ptr<AIAnswerConversation>()> answerPanel);

    void setTitle(const std::string& title) override;
    void setIcon(const std::string& symbol) override;
    void setText(const std::string& text) override;
    void scrollToEnd() override;
    void setButtons(bool copy, bool replace, bool pin) override;
    void showCopyConfirmation(bool confirmed) override;
    void present(const platform::Rect& nearRect) override;
    void orderOut() override;
    std::string titleText() const override;
    platform::Point origin() const override;

    QWidget& window() { return *window_; }
    MicroResultBubble* bubble = nullptr;
    std::function<HUDAnchorGeometry::ScreenLayout()> screens;

private:
    friend class MicroBubblePanel;
    void layout();

    std::unique_ptr<QWidget> window_;
    SymbolImageView* icon_ = nullptr;
    QLabel* title_ = nullptr;
    HUDHeaderIconButton* pinButton_ = nullptr;
    HUDHeaderIconButton* expandButton_ = nullptr;
    QTextEdit* text_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* expandFullButton_ = nullptr;
};

} // namespace morvane::app
