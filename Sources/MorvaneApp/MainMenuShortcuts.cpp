/*
 * Turns the menu model's close and quit key equivalents into bindings and acts on them from an
 * event filter. setMenu replaces the bindings, and eventFilter compares each fresh key press on a
 * widget with them in order; until a menu with such items is set, presses pass through. A matching
 * chord is consumed only when no recorder is active and the widget's window is the active one and
 * not a pop-up.
 */
#include "MorvaneApp/MainMenuShortcuts.hpp"

#include "MorvaneApp/FenroSafeApplication.hpp"

#include <fmt/format.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace morvane::app {

MainMenuShortcuts::MainMenuShortcuts(Actions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {}

void MainMenuShortcuts::setMenu(const std::vector<MainMenu>& menu) {
    bindings_.clear();
    for (const auto& m : menu) {
        for (const auto& item : m.items) {
            if (item.keyEquivalent.empty() || (item.action != "performClose" && item.action != "terminate")) continue;
            // Portable text is read alike in every interface language: "Ctrl+Q" gives Key_Q with
            // ControlModifier. Of a sequence with several chords, the first alone is bound.
            const QKeySequence sequence(QString::fromStdString(item.keyEquivalent), QKeySequence::PortableText);
            if (sequence.isEmpty()) continue;
            const auto combination = sequence[0];
            bindings_.push_back({int(combination.key()), int(combination.keyboardModifiers().toInt()), item.action});
        }
    }
}

bool MainMenuShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || bindings_.empty()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    const int modifiers = int((key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier)).toInt());
    for (const auto& binding : bindings_) {
        if (binding.key != key->key() || binding.modifiers != modifiers) continue;
        if (actions_.isRecordingShortcut && actions_.isRecordingShortcut()) return false;
        QWidget* window = widget->window();
        if (!window || window != QApplication::activeWindow()) return false;
        const auto type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
        if (binding.action == "performClose") {
            window->close();
        } else if (actions_.quit) {
            const QString chord = QKeySequence(QKeyCombination::fromCombined(binding.key | binding.modifiers)).toString(QKeySequence::PortableText);
            const QString title = window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
            // Noted before the quit runs, because the first cause is the one kept. The title is
            // cut to 80 characters, and an untitled window goes by its object name.
            FenroSafeApplication::noteQuitCause(fmt::format("{} in the window “{}”", chord.toStdString(), title.left(80).toStdString()));
            actions_.quit();
        }
        return true;
    }
    return false;
}

} // namespace morvane::app
