#pragma once

#include "MorvaneApp/AppState/ListeningStatus.hpp"
#include "MorvaneApp/AppState/PermissionRecovery.hpp"

#include <optional>
#include <string_view>

namespace morvane::app {

class AppState;

// The application state's listening and permission values that the settings window's status
// pill and the home page's health card read, as one value.
struct ListeningSnapshot {
    bool isEnabled = true;
    bool isAccessibilityGranted = true;
    bool isSystemSuspended = false;
    ListeningUIStatus presentedStatus = ListeningUIStatus::healthy;
    PermissionRecoveryState recoveryState = PermissionRecoveryState::healthy();
    bool isPermissionStale = false;
    bool isRelaunching = false;
    bool isRepairingPermissions = false;
    bool isSecureInputOn = false;
    bool isTestProcess = false;

    static ListeningSnapshot of(const AppState& state, bool isRelaunching, bool isSecureInputOn, bool isTestProcess);
};

// A tint the interface resolves in its theme.
enum class StatusTint { secondaryLabel, green, orange, cyan };

struct StatusPillPresentation {
    std::string_view textKey;
    StatusTint dot = StatusTint::green;
    bool operator==(const StatusPillPresentation&) const = default;
};
// The settings window's status pill: the first rule that holds.
StatusPillPresentation statusPillPresentation(const ListeningSnapshot& s);

enum class HealthActionMode { pause, resume, retry, grantAccessibility, grantInputMonitoring, relaunchForPermissions, repairPermissions };
enum class HealthSecondaryActionMode { none, relaunch, openSettings };
enum class HealthButtonKind { primary, secondary };
std::string_view toString(HealthActionMode mode);

// What the home page's health card shows in each of its seven states.
struct HealthCardPresentation {
    HealthActionMode mode = HealthActionMode::pause;
    HealthSecondaryActionMode secondary = HealthSecondaryActionMode::none;
    std::string_view symbol;
    StatusTint tint = StatusTint::green;
    std::string_view titleKey;
    std::string_view descriptionKey;
    // Ready with the secure-input warning: the description gains the warning line and the info
    // button shows.
    bool showsSecureInputWarning = false;
    std::string_view badgeKey;
    std::string_view primaryTitleKey;
    HealthButtonKind primaryKind = HealthButtonKind::secondary;
    // The primary button's enabled state and title once a relaunch or a repair runs.
    bool primaryEnabled = true;
    bool primaryShowsRestarting = false;
    std::string_view secondaryTitleKey;
    bool secondaryEnabled = true;
    // The orange border at 0.45 alpha of the states that need the user.
    bool hasWarningBorder = false;
    // "<mode>|<symbol>": the icon chip is rebuilt only when it changes.
    std::string iconSignature() const;
    bool operator==(const HealthCardPresentation&) const = default;
};
HealthCardPresentation healthCardPresentation(const ListeningSnapshot& s, bool forceSecureInputWarning);

} // namespace morvane::app
