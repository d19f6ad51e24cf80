#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

// The panel's mouse and key handling: the search field's clear button, the strip's steps and
// pills, and the rows' presses, inline buttons and clicks.

namespace morvane::app {

// ---- Input --------------------------------------------------------------------------------------

void QtWindowSwitcherHUDWindow::mousePressEvent(QMouseEvent* event) {
    const QPointF local = event->position();
    if (!clearRect_.isEmpty() && clearRect_.contains(local)) return clearSearchByButton();
    if (!searchRect_.isEmpty() && searchRect_.contains(local)) return searchActivationRequested();
    if (stepLeftRect_.contains(local) || stepRightRect_.contains(local)) {
        // An arrow at its end of the strip takes the press and does nothing with it.
        const bool left = stepLeftRect_.contains(local);
        if (stepEnabled(left)) stepStrip(left ? -1 : 1);
        return;
    }
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        if (stripRect_.contains(local) && pillOnPanel(i).contains(local)) return appFilterClicked(pills_[i].id);
    }
    const auto row = rowAt(local);
    if (!row) return;
    if (event->button() == Qt::MiddleButton) {
        if (items()[*row].windowID == 0) return QWidget::mousePressEvent(event);
        middlePressedRow_ = row;
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    pressedRow_.reset();
    if (buttonsShown(*row) && closeButtonRect(*row).contains(local)) return itemInlineAction(WindowSwitcherInlineAction::closeWindow, std::int64_t(*row));
    if (buttonsShown(*row) && minimizeButtonRect(*row).contains(local)) {
        return itemInlineAction(WindowSwitcherInlineAction::toggleMinimize, std::int64_t(*row));
    }
    pressedRow_ = row;
    pressScreenPoint_ = event->globalPosition();
    itemPressed(std::int64_t(*row));
}

void QtWindowSwitcherHUDWindow::clearSearchByButton() {
    // Clearing drops a composition still open, then the text; only the clear is reported.
    applyingQuery_ = true;
    search_->clear();
    applyingQuery_ = false;
    searchClearRequested();
}

bool QtWindowSwitcherHUDWindow::stepEnabled(bool left) const {
    return left ? stripOffset_ > 1 : stripOffset_ < std::max(stripContentWidth_ - stripRect_.width(), 0.0) - 1;
}

void QtWindowSwitcherHUDWindow::stepStrip(int direction) {
    const double step = std::max(std::floor(0.72 * stripRect_.width()), 90.0);
    stripOffset_ = std::floor(std::max(std::min(stripOffset_ + direction * step, stripContentWidth_ - stripRect_.width()), 0.0));
    QWidget::update();
}

void QtWindowSwitcherHUDWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click commits at once.
    const auto row = rowAt(event->position());
    if (event->button() != Qt::LeftButton || !row) return mousePressEvent(event);
    pressedRow_.reset();
    itemClicked(std::int64_t(*row));
}

void QtWindowSwitcherHUDWindow::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF local = event->position();
    if (event->button() == Qt::MiddleButton) {
        const auto pressed = std::exchange(middlePressedRow_, std::nullopt);
        if (!pressed || *pressed >= items().size()) return QWidget::mouseReleaseEvent(event);
        const bool inside = rowAt(local) == pressed;
        if (middleClickCloses(items()[*pressed], true, inside)) itemInlineAction(WindowSwitcherInlineAction::closeWindow, std::int64_t(*pressed));
        return;
    }
    const auto pressed = std::exchange(pressedRow_, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton) return;
    const auto press = std::exchange(pressScreenPoint_, std::nullopt);
    const bool inside = rowAt(local) == pressed;
    const auto release = event->globalPosition();
    if (shouldCommitItemClick(inside, press ? std::optional(platform::Point{press->x(), press->y()}) : std::nullopt,
                              platform::Point{release.x(), release.y()})) {
        itemClicked(std::int64_t(*pressed));
    }
}

void QtWindowSwitcherHUDWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPointF local = event->position();
    const int step = stepLeftRect_.contains(local) ? -1 : stepRightRect_.contains(local) ? 1 : 0;
    if (step != std::exchange(hoveredStep_, step)) QWidget::update();
    const auto global = event->globalPosition();
    processMouseMoved({global.x(), global.y()});
}

void QtWindowSwitcherHUDWindow::leaveEvent(QEvent*) {
    if (std::exchange(hoveredStep_, 0) != 0) QWidget::update();
    if (hoveredIndex()) itemHoverExited(*hoveredIndex());
}

void QtWindowSwitcherHUDWindow::keyPressEvent(QKeyEvent* event) {
    // Only Escape is ours; every other key that reaches the panel is dropped.
    if (event->key() == Qt::Key_Escape) escapePressed();
}

void QtWindowSwitcherHUDWindow::wheelEvent(QWheelEvent* event) {
    // The wheel steps the selection through the event tap; the list itself never scrolls by it.
    event->accept();
}

} // namespace morvane::app
