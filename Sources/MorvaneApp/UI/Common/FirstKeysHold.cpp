/*
 * Holds keystrokes while a window opens: begin() starts the hold and two timers, one looking for
 * the focus and one a single-shot deadline. Either timer, the owner or the destructor then reaches
 * end(), which stops both timers and releases the hold.
 */
#include "MorvaneApp/UI/Common/FirstKeysHold.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include <QTimer>
#include <QWidget>

#include <utility>

namespace morvane::app {

FirstKeysHold::Hooks FirstKeysHold::live() {
    Hooks hooks{
        .hold = [](double seconds) { return EventTapManager::shared().holdKeysForOpeningWindow(seconds); },
        .release = [](std::uint64_t hold) { EventTapManager::shared().releaseKeysForOpeningWindow(hold); },
        .hasFocus = nullptr,
    };
    if (OverlayWindow::isX11()) {
        hooks.hasFocus = [](const QWidget& window) {
            return window.isVisible() && OverlayWindow::inputFocusWindow() == static_cast<std::uint32_t>(window.winId());
        };
    }
    return hooks;
}

FirstKeysHold::FirstKeysHold(QWidget* window, Hooks hooks)
    : QObject(window), window_(window), hooks_(std::move(hooks)), deadline_(new QTimer(this)), look_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    deadline_->setInterval(deadlineMs);
    // A window manager that never gives the focus: the keys go on where the server sends them,
    // late rather than never.
    connect(deadline_, &QTimer::timeout, this, [this] { end(); });
    look_->setInterval(lookMs);
    connect(look_, &QTimer::timeout, this, [this] {
        if (hooks_.hasFocus(*window_)) end();
    });
}

// The timers are children, deleted later by the QObject base destructor, so end() can still stop
// them here.
FirstKeysHold::~FirstKeysHold() { end(); }

void FirstKeysHold::begin() {
    // An empty hasFocus must return here, because the look_ timer calls it unchecked.
    if (holding_ || !hooks_.hasFocus || hooks_.hasFocus(*window_)) return;
    holding_ = true;
    hold_ = hooks_.hold ? hooks_.hold(deadlineMs / 1000.0) : 0;
    deadline_->start();
    look_->start();
}

void FirstKeysHold::end() {
    // Several paths lead here; the flag makes a repeated call do nothing, so each hold is released
    // once.
    if (!holding_) return;
    holding_ = false;
    deadline_->stop();
    look_->stop();
    if (hooks_.release) hooks_.release(std::exchange(hold_, 0));
}

} // namespace morvane::app
