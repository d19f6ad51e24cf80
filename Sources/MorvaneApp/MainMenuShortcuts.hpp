#pragma once

#include "MorvaneApp/MainMenuModel.hpp"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace morvane::app {

// The key equivalents of the main menu, bound in every window of the program (a Linux desktop
// shows no global menu bar to carry them): Ctrl+W closes the window in front, Ctrl+Q quits. The
// editing items are left to the focused field, which binds them itself. Nothing is taken while a
// shortcut recorder listens or from a menu or pop-up.
class MainMenuShortcuts : public QObject {
public:
    struct Actions {
        std::function<void()> quit;
        // Whether a shortcut recorder is recording the keys (they belong to it).
        std::function<bool()> isRecordingShortcut;
    };
    explicit MainMenuShortcuts(Actions actions, QObject* parent = nullptr);
    // Takes the items of the model (rebuilt on every language change).
    void setMenu(const std::vector<MainMenu>& menu);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        int key = 0;
        int modifiers = 0;
        std::string action;
    };
    Actions actions_;
    std::vector<Binding> bindings_;
};

} // namespace morvane::app
