#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>


namespace morvane::app {

namespace {

bool isReturn(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool pressable(const QAbstractButton* button) { return button && button->isVisible() && button->isEnabled(); }

// Sees the Return that no control of the window took on its way up to the window.
class DefaultButtonFilter final : public QObject {
public:
    DefaultButtonFilter(QWidget* window, QAbstractButton* button) : QObject(window), window_(window), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::KeyPress) return pressButtonForReturn(window_, *static_cast<QKeyEvent*>(event), button_);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    QPointer<QAbstractButton> button_;
};

} // namespace

QAbstractButton* buttonForReturn(const QWidget* window, QAbstractButton* defaultButton) {
    if (!window) return nullptr;
    auto* focused = qobject_cast<QAbstractButton*>(window->focusWidget());
    if (pressable(focused) && !focused->isCheckable() && focused->window() == window->window()) return focused;
    return pressable(defaultButton) ? defaultButton : nullptr;
}

bool pressButtonForReturn(QWidget* window, const QKeyEvent& event, QAbstractButton* defaultButton) {
    if (!isReturn(event)) return false;
    // A held key presses once, not once for each of its repeats.
    if (event.isAutoRepeat()) return true;
    if (auto* button = buttonForReturn(window, defaultButton)) button->click();
    return true;
}

void installDefaultButton(QWidget* window, QAbstractButton* defaultButton) {
    window->installEventFilter(new DefaultButtonFilter(window, defaultButton));
}

} // namespace morvane::app
