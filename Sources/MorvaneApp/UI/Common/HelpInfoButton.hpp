#pragma once

#include "MorvaneApp/UI/Common/KitLabel.hpp"

#include "Platform/Host/TimerHandle.hpp"

#include <QAbstractButton>
#include <QPointer>

namespace morvane::app {

class HelpPopoverContentView;

// The small (i) button after a title: resting the pointer on it opens a help popover after
// 0.26 s, which closes 0.18 s after the pointer left both; a click, Return, keypad Enter or Space
// pins it (the same again closes it); Esc closes it. One help popover is open in the whole
// application at a time. The delays run on the main loop's clock.
class HelpInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double hitSize = 24;
    static constexpr double visualSlotSize = 18;
    static constexpr double popoverWidth = 284;
    static constexpr double hoverOpenDelaySeconds = 0.26;
    static constexpr double hoverCloseGraceSeconds = 0.18;
    enum class Edge { minX, maxX, minY, maxY };

    HelpInfoButton(const QString& infoTitle, const QString& infoBody, const std::optional<QString>& accessibilityLabel = std::nullopt,
                   Edge preferredEdge = Edge::maxY, QWidget* parent = nullptr);
    // A help topic of the localization tables: prefix + ".title" and prefix + ".body".
    static HelpInfoButton* topic(const QString& topicKeyPrefix, const std::optional<QString>& associatedTitle, Edge preferredEdge = Edge::maxY,
                                 QWidget* parent = nullptr);
    ~HelpInfoButton() override;

    QString infoTitle() const { return title_; }
    QString infoBody() const { return body_; }
    Edge preferredEdge() const { return edge_; }
    void setPreferredEdge(Edge edge) { edge_ = edge; }
    bool isLockedByClick() const { return locked_; }
    bool isPopoverShown() const;
    bool isHeadlessOpen() const { return headless_; }
    bool isActive() const;
    void updateContent(const QString& title, const QString& body, const std::optional<QString>& accessibilityLabel = std::nullopt);
    void presentPopover(bool locked);
    void dismissPopover();
    // The popover window while it is shown (for placement checks), else none.
    QWidget* popoverWindow() const;
    // A stand-alone picture of the popover for an appearance.
    QWidget* makePopoverPreviewView(std::optional<Appearance> appearance, QWidget* parent = nullptr) const;
    // The button whose popover is open in the application.
    static HelpInfoButton* activePopoverOwner();

    // Pointer over the popover content (its own window reports it).
    void popoverPointerEntered();
    void popoverPointerExited();

    QSize sizeHint() const override { return QSize(int(hitSize), int(hitSize)); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activate();
    void scheduleOpen();
    void scheduleClose();
    void cancelPending();
    void popoverClosed();
    bool isHiddenOrAncestorHidden() const;

    QString title_;
    QString body_;
    Edge edge_;
    bool locked_ = false;
    bool headless_ = false;
    bool pointerInButton_ = false;
    bool pointerInPopover_ = false;
    QPointer<QWidget> popover_;
    QPointer<HelpPopoverContentView> content_;
    platform::TimerHandle openItem_;
    platform::TimerHandle closeItem_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The popover's content: a title and a wrapping paragraph, laid out for a width from the top.
class HelpPopoverContentView : public QWidget {
    Q_OBJECT
public:
    HelpPopoverContentView(const QString& title, const QString& body, HelpInfoButton* owner, double width, QWidget* parent = nullptr);
    void setContent(const QString& title, const QString& body);
    void layoutForWidth(double width);
    KitLabel* titleLabel() const { return title_; }
    KitLabel* bodyLabel() const { return body_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<HelpInfoButton> owner_;
    KitLabel* title_;
    KitLabel* body_;
};

namespace ModernUI {
// The vertical middle of a label's drawn text, in its parent's coordinates (y down).
double visualTextMidY(const KitLabel* label);
// A one-line title with its help button after it; answers the union of both frames (y down).
QRectF placeSingleLineTitleWithInfoButton(KitLabel* titleLabel, QWidget* infoButton, double x, double y, double maxWidth, double trailingGap);
} // namespace ModernUI

} // namespace morvane::app
