#include "MorvaneApp/UI/StatusBar/StatusBarCardHost.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

namespace morvane::app {

StatusBarCardHost::StatusBarCardHost(bool popup, const QString& title)
    : QWidget(nullptr, popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window), popup_(popup) {
    setObjectName(popup ? QStringLiteral("status_bar.popup") : QStringLiteral("status_bar.window"));
    // Without a compositing manager an ARGB window shows its translucent glass over black (a
    // grey card, black corners): the popup is opaque then, over the palette's window colour.
    if (popup && (!OverlayWindow::isX11() || OverlayWindow::compositorActive())) setAttribute(Qt::WA_TranslucentBackground);
    // Standing in for a tray icon, the window never takes the focus from the application the
    // person works in (the program starts at login or beside it).
    if (!popup) setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(title);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("status_bar.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The card paints its own glass; the host's background (or the popup's transparency)
    // shows through the scroll area.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
}

void StatusBarCardHost::setCard(StatusBarControlCenterView* card, const QRect& area) {
    // A card rebuilt while open keeps the keyboard on the same control.
    QString focused;
    if (card_) {
        if (QWidget* f = QApplication::focusWidget(); f && card_->isAncestorOf(f)) focused = f->objectName();
        // Taken out first: the scroll area would delete it at once, and the control whose
        // command rebuilt the card may still be sending.
        scroll_->takeWidget();
        card_->hide();
        card_->deleteLater();
    }
    card_ = card;
    scroll_->setWidget(card);
    card->setAutoFillBackground(false); // setWidget turns the fill on
    card->show();
    fitInto(area);
    if (!focused.isEmpty()) {
        if (auto* w = card->findChild<QWidget*>(focused)) w->setFocus(Qt::OtherFocusReason);
    }
}

void StatusBarCardHost::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const std::function<void()>* chord = nullptr;
    if (modifiers == Qt::ControlModifier && !event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Q) chord = &quitChord;
        if (event->key() == Qt::Key_Comma) chord = &settingsChord;
    }
    if (chord && *chord) {
        event->accept();
        (*chord)();
        return;
    }
    // Escape closes the small window as it closes the pop-up (Qt closes a pop-up itself), and
    // goes no further.
    if (!popup_ && modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatusBarCardHost::mousePressEvent(QMouseEvent* event) {
    if (popup_ && pressOutside && !rect().contains(event->position().toPoint()) && pressOutside(*event)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StatusBarCardHost::fitInto(const QRect& area) {
    // The window manager's frame and title bar go around the window, none around the popup.
    const QSize frame = popup_ ? QSize(0, 0) : QSize(16, 40);
    const QSize cardSize = card_->size();
    WindowFit fit = fitWindowToArea(cardSize, cardSize, area, frame);
    // A scroll bar takes its room from the card: the host is that much wider (taller) when the
    // area has it, so only the direction that must scroll does.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
    QSize wanted = cardSize;
    if (fit.geometry.height() < cardSize.height()) wanted.rwidth() += bar;
    if (fit.geometry.width() < wanted.width()) wanted.rheight() += bar;
    if (wanted != cardSize) fit = fitWindowToArea(wanted, wanted, area, frame);
    setFixedSize(fit.geometry.size());
    scroll_->setGeometry(rect());
    if (popup_) return; // placed by the tray icon at each opening
    // The first time in the area's top right corner, where a tray would have shown it (not over
    // the middle of the screen, where the person works); afterwards where the person moved it,
    // kept inside the area.
    const int right = area.left() + area.width() - width() - frame.width();
    const int bottom = area.top() + area.height() - height() - frame.height();
    QPoint at = placed_ ? pos() : QPoint(right, area.top());
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), right)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), bottom)));
    move(at);
    placed_ = true;
}

void StatusBarCardHost::contextMenuEvent(QContextMenuEvent* event) {
    // The pop-up opens from a tray icon, whose own menu has the commands.
    if (popup_ || !contextMenuAt) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    contextMenuAt(event->globalPos());
}

} // namespace morvane::app
