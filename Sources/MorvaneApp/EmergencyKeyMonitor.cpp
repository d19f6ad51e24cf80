/*
 * Filters key presses and turns two kinds of chord into actions on the application state. Each
 * press is tried first as the preferences chord, which works whatever the configuration says, and
 * then as an emergency chord, which needs a live state and the setting switched on. Returning true
 * stops the press here; false lets it travel on to its receiver.
 */
#include "MorvaneApp/EmergencyKeyMonitor.hpp"

#include "MorvaneApp/AppState/AppState.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace morvane::app {

namespace {

// A widget that takes the chord itself (the shortcut recorder records Ctrl+,) says so the way it
// does to Qt's shortcuts: by accepting the shortcut override.
bool focusTakesChord(QObject* watched, const QKeyEvent& key) {
    QObject* target = QApplication::focusWidget();
    if (!target) target = qobject_cast<QWidget*>(watched);
    if (!target) return false;
    QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text());
    // A key event starts out accepted, so that is cleared first: acceptance after the send then
    // means the widget claimed the chord.
    override.ignore();
    QCoreApplication::sendEvent(target, &override);
    return override.isAccepted();
}

} // namespace

EmergencyKeyMonitor::EmergencyKeyMonitor(std::weak_ptr<AppState> state) : state_(std::move(state)) {
    openPreferences_ = [weak = state_] {
        if (auto state = weak.lock()) state->openSettings();
    };
}

bool EmergencyKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Drops other bits, such as the keypad one, so that the exact comparisons below see these four
    // alone; an added Shift still keeps either chord from matching.
    const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Comma && !key->isAutoRepeat() && !focusTakesChord(watched, *key)) {
        if (openPreferences_) openPreferences_();
        return true;
    }
    auto state = state_.lock();
    if (!state || !state->readCurrentConfiguration().general.enableGlobalEmergencyShortcuts) return false;
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key->key() == Qt::Key_P) {
        state->handleEmergencyShortcut(EmergencyShortcutAction::togglePauseListening);
        return true;
    }
    if (key->key() == Qt::Key_Comma) {
        state->handleEmergencyShortcut(EmergencyShortcutAction::openSettings);
        return true;
    }
    return false;
}

} // namespace morvane::app
