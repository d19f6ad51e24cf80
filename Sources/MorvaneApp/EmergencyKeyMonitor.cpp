#include "MorvaneApp/EmergencyKeyMonitor.hpp"

#include "MorvaneApp/AppState/AppState.hpp"

#include <QKeyEvent>

namespace morvane::app {

EmergencyKeyMonitor::EmergencyKeyMonitor(std::weak_ptr<AppState> state) : state_(std::move(state)) {}

bool EmergencyKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto state = state_.lock();
    if (!state || !state->readCurrentConfiguration().general.enableGlobalEmergencyShortcuts) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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
