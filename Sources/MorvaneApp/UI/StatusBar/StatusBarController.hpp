#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneApp/UI/StatusBar/ControlCenterCard.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMouseEvent;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace morvane::app {

class AppState;

// The program's presence on the desktop's panel: a tray icon (a hand, orange when something needs
// attention, grey while paused) whose left click opens the control-centre card in a frameless
// popup near the icon and whose context menu holds the classic commands. Without a tray the card
// is shown in a small window of its own. The menu and the card are rebuilt from scratch on every
// change the controller observes; a card in a popup only when it is open or opens (it is built for
// the first time at the first click, so a start with a tray lays out no card).
class StatusBarController final : public QObject {
    Q_OBJECT
public:
    // What the commands reach beyond the application state; live() gives the real services.
    struct Environment {
        std::function<bool()> accessibilityGranted;
        std::function<std::int64_t()> weeklySuccessTotal;
        // What defeats a feature now, in the order shown: the switcher's chord the window
        // manager holds, its edge that flips desktops, a competing tool running.
        std::function<std::vector<StatusWarning>()> warnings;
        std::function<bool()> isClickTeachArmed;
        std::function<void()> beginClickTeach;
        std::function<std::optional<std::filesystem::path>()> exportLogs;
        std::function<std::filesystem::path()> logDirectory;
        std::function<void(const std::filesystem::path&)> revealFile;
        std::function<void(const std::filesystem::path&)> openFolder;
        // Opens a web link; when nothing on the desktop takes it, the text put on the clipboard
        // instead.
        std::function<std::optional<std::string>(const std::string&)> openURL;
        std::function<void(const std::string&)> copyText;
        std::function<bool()> copyEfficiencyReport;
        std::function<std::string()> diagnosticSnapshot;
        std::function<void()> checkForUpdates;
        // A check or an install under way; an install (its title says so) under way.
        std::function<bool()> isUpdateBusy;
        std::function<bool()> isUpdating;
        std::function<std::string()> lprojName;
        std::function<bool()> trayAvailable;
        // The available area of the screen the card opens on (unset: the real screen's).
        std::function<QRect()> availableArea;
        std::function<void()> relaunch;
        std::function<void()> quit;
        static Environment live(std::weak_ptr<AppState> state);
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };
    struct Actions {
        std::function<void()> relaunch;
        std::function<void()> quit;
    };
    StatusBarController(std::weak_ptr<AppState> state, Actions actions);
    StatusBarController(std::weak_ptr<AppState> state, Environment environment);
    ~StatusBarController() override;
    const Environment& environment() const { return env_; }

    bool hasTrayIcon() const { return tray_ != nullptr; }
    // Where there is no tray: whether the card's own window is out of view (closed or minimised),
    // so that starting the program again should bring it back rather than open the settings.
    bool cardWindowOutOfView() const;
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    // Rebuilds the menu and the card from the current state; never opens anything. A closed popup's
    // card waits for the popup to open.
    void updateMenu();
    QMenu* statusMenu() const { return menu_.get(); }
    // The card of the last rebuild, inside the popup or the fallback window (with a tray, none until
    // the popup first opens).
    StatusBarControlCenterView* card() const { return card_; }
    // The frameless popup (with a tray) or the small window (without one) holding the card.
    QWidget* cardHost() const { return host_.get(); }
    HeaderActionRoute currentHeaderRoute() const { return route_; }
    StatusBarFacts currentFacts() const;
    // Opens the card near the tray icon, else near the pointer.
    void popUpStatusMenu();
    // Moves the switcher to another key (the free chord the conflict alert offers).
    void useSwitcherModifier(WindowSwitcherPrimaryModifier modifier);
    void closeStatusMenu();

    // ---- Commands ----------------------------------------------------------------------------------
    void statusItemClicked();
    void headerStatusButtonClicked();
    void masterSwitchToggled();
    void toggleEnabled();
    void requestPermission();
    void fixInputMonitoring();
    void openSettings();
    void openGestureRules();
    void teachFromClick();
    void openShortcutLearningManager();
    // The card's strip: the explanation of its first warning.
    void showConflictAlert();
    // A warning's own item of the menu: the explanation of that warning, while it holds.
    void showWarningAlert(StatusWarningKind kind);
    void checkForUpdates();
    void shareReport();
    void openQuickStart();
    void exportLogs();
    void openLogsFolder();
    void copyDiagnosticSnapshot();
    void relaunchApp();
    void resetStalePermissions();
    void copyShareReferralLink();
    void openPartnerProgram();
    void quitApp();

    // ---- Onboarding spotlight ----------------------------------------------------------------------
    void showOnboardingSpotlight();
    void dismissOnboardingSpotlight();
    QWidget* spotlight() const { return spotlight_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();
    void watchMenu(QMenu* menu);
    // A short confirmation of a command that leaves nothing else on screen (a copy, an export).
    void confirm(const std::string& text);
    void rebuild(bool withCard);
    void rebuildMenu(const StatusBarFacts& facts, const HeaderPresentation& header);
    void refreshStatusItemButton(const StatusBarFacts& facts);
    // Where the icon and the card's pop-up are, for the tap (no window list names them as ours).
    void publishUnlistedFrames();
    ControlCenterActions cardActions();
    UpdateLine currentUpdateLine() const;
    // A card command closes the popup first (the card lives in it).
    std::function<void()> fromCard(void (StatusBarController::*command)());
    QPoint cardPosition(QSize size) const;
    // Without a tray: where the spotlight stands beside the card's window.
    QPoint spotlightBesideWindow(QSize size) const;
    // The tray icon's frame, else a point at the pointer; the area the card must stay inside.
    QRect cardAnchor() const;
    QRect cardArea() const;
    // A press on the tray icon while the card's pop-up is open (the pop-up is handed it, not the
    // icon): false when it was not on the icon.
    bool iconPressedWhileCardOpen(const QMouseEvent& press);
    // Whether an event to the menu that press opened is the echo of the click on the icon (taken
    // from the menu then).
    bool takeIconClickEcho(const QEvent& event);

    std::weak_ptr<AppState> state_;
    Environment env_;
    std::unique_ptr<QMenu> menu_;
    // A change came while the menu was open: it is rebuilt when it closes.
    bool menuStale_ = false;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QWidget> host_;
    QPointer<StatusBarControlCenterView> card_;
    // The warnings of the last rebuild, which the menu lists too.
    std::vector<StatusWarning> warnings_;
    // The switcher's chord taken: its explanation, offering the free chord (`withEdge`: the edge
    // that flips desktops told in the same alert).
    void explainSwitcherShortcut(bool withEdge);
    QPointer<QWidget> spotlight_;
    QPointer<QTimer> spotlightTimer_;
    HeaderActionRoute route_ = HeaderActionRoute::toggleListening;
    std::optional<TrayIconTint> shownTint_;
    // The warnings' look while the running program's item is set up with a tray: it comes on the
    // main loop's first turn after the launch.
    std::function<std::vector<StatusWarning>()> deferredWarnings_;
    std::optional<ListeningFailureReason> lastListeningFailure_;
    // The menu opened from the icon over the card: where, by which button, and when the button
    // went up there.
    struct IconClickEcho {
        QPoint at;
        Qt::MouseButton button = Qt::RightButton;
        std::optional<std::chrono::steady_clock::time_point> releasedAt;
    };
    std::optional<IconClickEcho> iconClickEcho_;
    std::uint64_t listeningToken_ = 0;
    std::uint64_t languageToken_ = 0;
    // Without a tray: the card's window shows the week's figures as uses are recorded (set from
    // a record's post to the main thread until that runs).
    void refreshWeeklyFigures();
    std::uint64_t usageToken_ = 0;
    std::shared_ptr<std::atomic<bool>> weeklyRefreshPosted_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace morvane::app
