#pragma once

#include "MorvaneApp/UI/StatusBar/ControlCenterCard.hpp"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QScrollArea;

namespace morvane::app {

// The card's host: a frameless popup that closes on a click elsewhere, or (without a tray) the
// program's small window. Either is never larger than the available area of its screen (a small
// panel, a large scale factor): the card then scrolls inside it.
class StatusBarCardHost : public QWidget {
public:
    StatusBarCardHost(bool popup, const QString& title);
    QScrollArea* scrollArea() const { return scroll_; }
    // Ctrl+Q and Ctrl+, which the quit and main panel buttons name: the program's window shortcuts
    // pass pop-ups by, so the card's pop-up takes the chords itself.
    std::function<void()> quitChord, settingsChord;
    // A press outside the open pop-up, which Qt hands to it (it holds the pointer) and not to the
    // window under the pointer: the tray icon's own among them. True when it was taken.
    std::function<bool(const QMouseEvent&)> pressOutside;
    // The small window's context menu (a right click anywhere on the card, or the Menu key): the
    // tray's menu, whose commands (Restart, the help menu) the card has no control for.
    std::function<void(const QPoint& global)> contextMenuAt;
    void setCard(StatusBarControlCenterView* card, const QRect& area);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void fitInto(const QRect& area);

    bool popup_;
    bool placed_ = false;
    QScrollArea* scroll_;
    QPointer<StatusBarControlCenterView> card_;
};

} // namespace morvane::app
