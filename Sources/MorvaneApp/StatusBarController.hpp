#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class QAction;

namespace morvane::app {

class AppState;

// The status item: a tray icon with the listening switch, settings, restart and quit, when the
// desktop has a tray; the icon shows when listening is paused. Without one nothing is shown; the program keeps running.
class StatusBarController final : public QObject {
public:
    struct Actions {
        std::function<void()> relaunch;
        std::function<void()> quit;
    };
    StatusBarController(std::weak_ptr<AppState> state, Actions actions);
    ~StatusBarController() override;

    bool hasTrayIcon() const { return tray_ != nullptr; }
    // Re-reads the listening state into the menu's titles.
    void updateMenu();

private:
    void rebuildMenu();

    std::weak_ptr<AppState> state_;
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QAction* listeningAction_ = nullptr;
    // The state the tray icon shows; none before the first update.
    std::optional<bool> paused_;
    std::uint64_t listeningToken_ = 0;
};

} // namespace morvane::app
