#pragma once

#include "MorvaneApp/AppState/ListeningStatus.hpp"
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// How long after it is made the status controller looks once more for a switcher chord another
// client holds (the server answers the first grabs a moment after start): the last of the start's work.
inline constexpr std::chrono::milliseconds startConflictLookDelay{1200};

// What the control-centre card's header says and what its action button does. Qt-free, so the
// whole table of listening and permission combinations is tested as data.
enum class HeaderActionRoute { toggleListening, grantAccessibility, grantInputMonitoring, relaunchApp, resetStalePermissions, openPreferences };
std::string_view toString(HeaderActionRoute route);

enum class HeaderState { paused, ready, recovering, needsRelaunch, stalePermissions, engineNotRunning, inputMonitoringMissing, accessibilityMissing };
std::string_view toString(HeaderState state);

enum class HeaderDotColor { secondaryLabel, green, cyan, orange };

// The facts the controller reads from the application state on each rebuild.
struct StatusBarFacts {
    bool listeningOn = true;
    // The provider and the state both say granted.
    bool accessibilityGranted = true;
    ListeningUIStatus status = ListeningUIStatus::healthy;
    bool needsRelaunch = false;
    bool stale = false;
    bool inputMonitoringProblem = false;
    bool relaunchSuggested = false;
    bool systemSuspended = false;
    // Voice control is switched on: the listening line names it beside the gestures.
    bool voiceOn = false;
    bool operator==(const StatusBarFacts&) const = default;
};

struct HeaderPresentation {
    HeaderState state = HeaderState::ready;
    HeaderActionRoute route = HeaderActionRoute::toggleListening;
    // Warning states show the action button instead of the switch and an orange title.
    bool isWarning = false;
    bool primaryAction = false;
    const char* titleKey = "";
    const char* actionTitleKey = "";
    HeaderDotColor dot = HeaderDotColor::secondaryLabel;
    // The keys by their text: the same key written in two places need not be one address.
    bool operator==(const HeaderPresentation& o) const {
        return state == o.state && route == o.route && isWarning == o.isWarning && primaryAction == o.primaryAction &&
               std::string_view(titleKey) == o.titleKey && std::string_view(actionTitleKey) == o.actionTitleKey && dot == o.dot;
    }
};
HeaderPresentation headerPresentation(const StatusBarFacts& facts);

// The menu's status line (its title key and whether it carries the warning symbol).
struct StatusLine {
    const char* titleKey = "";
    bool warningSymbol = false;
    bool operator==(const StatusLine& other) const {
        return std::string_view(titleKey) == other.titleKey && warningSymbol == other.warningSymbol;
    }
};
StatusLine statusLine(const StatusBarFacts& facts);

// The attention line, when there is one: its title key and the command it runs.
enum class AttentionCommand { requestPermission, relaunchApp, resetStalePermissions, fixInputMonitoring, openSettings };
struct AttentionLine {
    const char* titleKey = "";
    AttentionCommand command = AttentionCommand::openSettings;
    bool warningSymbol = true;
    bool operator==(const AttentionLine& o) const {
        return std::string_view(titleKey) == o.titleKey && command == o.command && warningSymbol == o.warningSymbol;
    }
};
std::optional<AttentionLine> attentionLine(const StatusBarFacts& facts);

// The update entry of the menu and the card's update button: its title follows the updater
// (installing, else checking, else the plain command), and it waits while either runs.
struct UpdateLine {
    const char* titleKey;
    bool busy;
};
UpdateLine updateLine(bool checking, bool updating);

// The status warnings as one text, a line each in the order given (the menu lists every line as
// an item of its own, the card's strip joins them); none without any.
std::optional<std::string> statusWarningText(const std::vector<std::string>& warnings);

// One warning of the menu and the card's strip: what it is about (each has an explanation of its
// own) and its line.
enum class StatusWarningKind { switcherShortcut, edgeDesktopFlip, competingTool };
struct StatusWarning {
    StatusWarningKind kind = StatusWarningKind::competingTool;
    std::string text;
    bool operator==(const StatusWarning&) const = default;
};

// How the tray icon is drawn and described.
enum class TrayIconTint { normal, attention, paused };
TrayIconTint trayIconTint(const StatusBarFacts& facts);

// The switcher chord's conflict the menu and the card show: the one the backend reports now, else
// the one it last reported while the same chord is configured and on. The window manager holds
// the chord all along, but the backend knows it only while its own grab is placed: pausing lets
// the grabs go and a resume places them again a moment later, and a warning that came and went
// with them moved every menu item below it.
class HeldHotkeyConflict {
public:
    std::optional<SwitcherHotkeyConflict> update(const WindowSwitcherConfig& config, const std::optional<SwitcherHotkeyConflict>& now);

private:
    std::optional<SwitcherHotkeyConflict> held_;
};

} // namespace morvane::app
