#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace morvane::app {

class AppState;

// The program's own chords typed into one of its windows, where the event tap does not see them:
// the emergency chords, Control, Super and Alt (the Linux forms of ⌘, ⌃ and ⌥) with P pauses or
// resumes and with a comma opens the settings; and the menus' Ctrl+, (Preferences), which no menu
// bar carries here, opens the settings from any Fenro window that has the focus. The event is
// consumed only when it matched. Keys typed into other applications reach the state through the
// tap's own chord handling.
class EmergencyKeyMonitor final : public QObject {
public:
    explicit EmergencyKeyMonitor(std::weak_ptr<AppState> state);
    // What the preferences chord does (the settings window by default; tests).
    void setOpenPreferences(std::function<void()> open) { openPreferences_ = std::move(open); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<AppState> state_;
    std::function<void()> openPreferences_;
};

} // namespace morvane::app
