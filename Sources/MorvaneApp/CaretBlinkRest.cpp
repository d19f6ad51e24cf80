#include "MorvaneApp/CaretBlinkRest.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace morvane::app {

CaretBlinkRest::CaretBlinkRest(int restAfter, QObject* parent) : QObject(parent) {
    if (auto* hints = QGuiApplication::styleHints()) period_ = hints->cursorFlashTime();
    rest_.setSingleShot(true);
    rest_.setInterval(restAfter);
    // Coarse: the rest may come a little late, in the same wake as other work.
    rest_.setTimerType(Qt::CoarseTimer);
    connect(&rest_, &QTimer::timeout, this, [this] { restNow(); });
    if (period_ > 0) rest_.start();
}

CaretBlinkRest::~CaretBlinkRest() {
    // The desktop's blink comes back for whatever runs after.
    if (resting_) {
        if (auto* hints = QGuiApplication::styleHints()) hints->setCursorFlashTime(period_);
    }
}

void CaretBlinkRest::restNow() {
    if (resting_ || period_ <= 0) return;
    auto* hints = QGuiApplication::styleHints();
    if (!hints) return;
    resting_ = true;
    // Every caret follows the hint at once: its blink stops with the caret lit.
    hints->setCursorFlashTime(0);
}

void CaretBlinkRest::wake() {
    if (period_ <= 0) return;
    if (resting_) {
        resting_ = false;
        if (auto* hints = QGuiApplication::styleHints()) hints->setCursorFlashTime(period_);
    }
    rest_.start();
}

bool CaretBlinkRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        // Before the widget sees it: a key typed at rest moves a blinking caret.
        wake();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void installCaretBlinkRest() {
    auto* application = QCoreApplication::instance();
    if (!application) return;
    static CaretBlinkRest* rest = nullptr;
    if (rest) return;
    rest = new CaretBlinkRest(CaretBlinkRest::restAfterMilliseconds, application);
    application->installEventFilter(rest);
}

} // namespace morvane::app
