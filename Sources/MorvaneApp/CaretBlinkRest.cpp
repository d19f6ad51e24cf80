#include "MorvaneApp/CaretBlinkRest.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>

namespace morvane::app {

CaretBlinkRest::CaretBlinkRest(int restAfter, QObject* parent) : QObject(parent) {
    if (auto* hints = QGuiApplication::styleHints()) period_ = hints->cursorFlashTime();
    rest_.setSingleShot(true);
    rest_.setInterval(restAfter);
    // Coarse: the rest may come a little late, in the same wake as other work.
    rest_.setTimerType(Qt::CoarseTimer);
    connect(&rest_, &QTimer::timeout, this, [this] { restNow(); });
    // Armed when a caret blinks, not at the start: the windows shown then take the focus, and a
    // rest timer armed by each of them woke the idle program once, seconds later, for nothing.
    if (period_ > 0 && caretBlinksIn(QApplication::focusWidget())) rest_.start();
    // At the quit's start the rest stands down for good, the blink left as it is: from there on
    // the application tears its windows down, and a blink given back then makes every field that
    // still exists repaint itself, in a window that may be gone already.
    if (auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { standDown(); });
    }
}

void CaretBlinkRest::standDown() {
    stoodDown_ = true;
    rest_.stop();
}

bool CaretBlinkRest::caretBlinksIn(const QObject* object) {
    // The widgets that edit text (fields, text views, spin boxes) take input-method events; no
    // other one shows a caret.
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

CaretBlinkRest::~CaretBlinkRest() {
    // The desktop's blink comes back for whatever runs after; nothing does once the quit has
    // begun or the application object is going (it deletes the rest with its other children,
    // after its widgets' windows).
    if (resting_ && !stoodDown_ && !QCoreApplication::closingDown()) {
        if (auto* hints = QGuiApplication::styleHints()) hints->setCursorFlashTime(period_);
    }
}

void CaretBlinkRest::restNow() {
    if (resting_ || stoodDown_ || period_ <= 0) return;
    auto* hints = QGuiApplication::styleHints();
    if (!hints) return;
    resting_ = true;
    // Every caret follows the hint at once: its blink stops with the caret lit.
    hints->setCursorFlashTime(0);
    FenroLog::info("Settings", "the text caret rests lit");
}

void CaretBlinkRest::wake(const QObject* focused) {
    if (period_ <= 0 || stoodDown_) return;
    // No caret, nothing to rest: the blink given back and the timer armed when a field takes the
    // focus or a key comes to one.
    if (!caretBlinksIn(focused)) return;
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
        // Before the widget sees it: a key typed at rest moves a blinking caret. The widget the
        // event comes to (the one taking the focus, a field clicked or typed into), or a click
        // elsewhere while a field holds the focus.
        wake(caretBlinksIn(watched) ? watched : QApplication::focusWidget());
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
