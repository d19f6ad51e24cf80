#pragma once

#include <QObject>

#include <memory>

namespace morvane::app {

class AppState;

// The emergency chords typed into one of the program's own windows, where the event tap does not
// see them: Control, Super and Alt (the Linux forms of ⌘, ⌃ and ⌥) with P pauses or resumes, with
// a comma opens the settings. The event is consumed only when it matched. Keys typed into other
// applications reach the state through the tap's own chord handling.
class EmergencyKeyMonitor final : public QObject {
public:
    explicit EmergencyKeyMonitor(std::weak_ptr<AppState> state);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<AppState> state_;
};

} // namespace morvane::app
