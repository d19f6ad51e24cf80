#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <optional>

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

// What a Return on the focused `button` presses: the button itself, or in a dialog, for a push
// button that is none of its default answers, the dialog's default button (which may be none).
// Unanswered (no value) where the rule leaves the key alone.
std::optional<QAbstractButton*> returnTarget(QAbstractButton* button) {
    if (!pressable(button) || button->isCheckable()) return std::nullopt;
    auto* push = qobject_cast<QPushButton*>(button);
    auto* dialog = qobject_cast<QDialog*>(button->window());
    if (!push || !dialog || push->autoDefault() || push->isDefault()) return button;
    for (QPushButton* other : dialog->findChildren<QPushButton*>())
        if (other->isDefault() && other->window() == dialog) return pressable(other) ? other : nullptr;
    return nullptr;
}

class FocusedButtonReturn final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !isReturn(*static_cast<QKeyEvent*>(event))) return false;
        const auto target = returnTarget(button);
        if (!target) return false;
        // The key is the button's: no shortcut of the window takes it first.
        event->accept();
        if (type == QEvent::ShortcutOverride) return true;
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat() && *target) (*target)->click();
        return true;
    }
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

void installReturnPressesFocusedButton() {
    static QPointer<FocusedButtonReturn> installed;
    if (installed || !qApp) return;
    installed = new FocusedButtonReturn(qApp);
    qApp->installEventFilter(installed);
}

} // namespace morvane::app
