/*
 * Turns listening and permission values into what the status pill and the health card show. The
 * values are first copied into a plain snapshot, and both presentations are computed from that
 * snapshot alone, without touching the application state again. Each is a chain of tests in which
 * the first match wins, so the order of the tests is the order of priority. The results carry
 * localization keys and tints, not finished texts or colours. The two chains rank the conditions
 * differently, so a change of priority in one does not carry over to the other.
 */
#include "MorvaneApp/AppState/Settings/ListeningPresentation.hpp"

#include "MorvaneApp/AppState/AppState.hpp"

namespace morvane::app {

// Reads everything in one go so that pill and card can judge the same moment. The relaunch,
// secure-input and test-process flags come from the caller, the rest from the application state.
ListeningSnapshot ListeningSnapshot::of(const AppState& state, bool isRelaunching, bool isSecureInputOn, bool isTestProcess) {
    ListeningSnapshot s;
    s.isEnabled = state.isEnabled;
    s.isAccessibilityGranted = state.isAccessibilityGranted;
    s.isSystemSuspended = state.isSystemSuspended;
    s.presentedStatus = state.presentedListeningStatus();
    s.recoveryState = state.permissionRecoveryState();
    s.isPermissionStale = state.isPermissionStale();
    s.isRelaunching = isRelaunching;
    s.isRepairingPermissions = state.isRepairingPermissions();
    s.isSecureInputOn = isSecureInputOn;
    s.isTestProcess = isTestProcess;
    return s;
}

// The branches are ordered by priority: a paused switch hides every other condition, and a
// suspended system with a stale permission shows as recovering, not as stale.
StatusPillPresentation statusPillPresentation(const ListeningSnapshot& s) {
    if (!s.isEnabled) return {"settings.status.listening_paused", StatusTint::secondaryLabel};
    if (s.isSystemSuspended || s.presentedStatus == ListeningUIStatus::recovering) return {"settings.status.input_recovering", StatusTint::cyan};
    if (s.presentedStatus == ListeningUIStatus::needsRelaunch || s.recoveryState.needsRelaunch()) {
        return {"settings.status.relaunch_required", StatusTint::orange};
    }
    if (s.isPermissionStale) return {"settings.status.permission_stale", StatusTint::orange};
    // Green needs both the accessibility permission and a healthy status; a granted permission
    // with another status left over from the tests above falls through to the orange text below.
    if (s.isAccessibilityGranted && s.presentedStatus == ListeningUIStatus::healthy) return {"settings.status.engine_running", StatusTint::green};
    return {"settings.status.permission_required", StatusTint::orange};
}

// These names form the first half of iconSignature, so two modes must not share one.
std::string_view toString(HealthActionMode mode) {
    switch (mode) {
        case HealthActionMode::pause: return "pause";
        case HealthActionMode::resume: return "resume";
        case HealthActionMode::retry: return "retry";
        case HealthActionMode::grantAccessibility: return "grantAccessibility";
        case HealthActionMode::grantInputMonitoring: return "grantInputMonitoring";
        case HealthActionMode::relaunchForPermissions: return "relaunchForPermissions";
        case HealthActionMode::repairPermissions: return "repairPermissions";
    }
    // Reached only by a value outside the enumerators, since each of them returns inside the
    // switch.
    return "pause";
}

// The bar keeps the two halves apart, as in "retry|arrow.triangle.2.circlepath.circle.fill".
// Changes to texts, tint or button states leave the signature as it was.
std::string HealthCardPresentation::iconSignature() const { return std::string(toString(mode)) + "|" + std::string(symbol); }

namespace {

// The ready card with or without the secure-input warning. The flag changes neither mode nor
// symbol, so the icon signature is the same in both cases; the secondary button stays at its
// default of none.
HealthCardPresentation ready(bool warning) {
    HealthCardPresentation p;
    p.mode = HealthActionMode::pause;
    p.symbol = "checkmark.circle.fill";
    p.tint = StatusTint::green;
    p.titleKey = "home.health.ready.title";
    p.descriptionKey = "home.health.ready.desc";
    p.showsSecureInputWarning = warning;
    p.badgeKey = "home.health.ready.badge";
    p.primaryTitleKey = "home.health.btn_pause";
    p.primaryKind = HealthButtonKind::secondary;
    return p;
}

// Builds the other six cards from a stem that selects title and description. The badge key is
// passed separately because it does not always follow the stem. A stem not listed in the
// comparisons gets the missing_input texts, so a new stem needs a line in both chains.
HealthCardPresentation state(HealthActionMode mode, std::string_view symbol, StatusTint tint, std::string_view stem, std::string_view badge,
                             std::string_view primary, HealthButtonKind kind) {
    HealthCardPresentation p;
    p.mode = mode;
    p.symbol = symbol;
    p.tint = tint;
    // Whole literals are chosen instead of joining the stem with ".title", because the field is a
    // string_view: a joined string would be gone after the return, while a literal lasts as long
    // as the program.
    p.titleKey = stem == "paused"           ? "home.health.paused.title"
                 : stem == "missing_ax"     ? "home.health.missing_ax.title"
                 : stem == "recovering"     ? "home.health.recovering.title"
                 : stem == "needs_relaunch" ? "home.health.needs_relaunch.title"
                 : stem == "stale_perm"     ? "home.health.stale_perm.title"
                                            : "home.health.missing_input.title";
    p.descriptionKey = stem == "paused"           ? "home.health.paused.desc"
                       : stem == "missing_ax"     ? "home.health.missing_ax.desc"
                       : stem == "recovering"     ? "home.health.recovering.desc"
                       : stem == "needs_relaunch" ? "home.health.needs_relaunch.desc"
                       : stem == "stale_perm"     ? "home.health.stale_perm.desc"
                                                  : "home.health.missing_input.desc";
    p.badgeKey = badge;
    p.primaryTitleKey = primary;
    p.primaryKind = kind;
    return p;
}

} // namespace

// Picks the card first and adjusts its buttons afterwards. Unlike the pill, it tests the
// accessibility permission before the recovering status, so a snapshot with both gives an orange
// card asking for the permission and a cyan pill.
HealthCardPresentation healthCardPresentation(const ListeningSnapshot& s, bool forceSecureInputWarning) {
    using M = HealthActionMode;
    using K = HealthButtonKind;
    HealthCardPresentation p;
    // A forced warning comes before every other test and gives the ready card even when listening
    // is paused or a permission is missing.
    if (forceSecureInputWarning) {
        p = ready(true);
    } else if (!s.isEnabled) {
        p = state(M::resume, "pause.circle.fill", StatusTint::secondaryLabel, "paused", "home.health.paused.badge", "home.health.btn_resume", K::primary);
    } else if (!s.isAccessibilityGranted) {
        p = state(M::grantAccessibility, "exclamationmark.shield.fill", StatusTint::orange, "missing_ax", "home.health.missing_ax.badge",
                  "home.health.btn_grant_ax", K::primary);
        const auto& v = s.recoveryState.value;
        // The starting answer, which stands unless the recovery state is one of the two kinds
        // below that carry a suggestion of their own.
        bool relaunch = s.recoveryState.needsRelaunch() || std::holds_alternative<PermissionRecoveryState::StalePermissions>(v);
        // The state's own flag replaces the starting answer and is not merged with it:
        // relaunchSuggested false means no relaunch button, whatever was computed above. A variant
        // holds one alternative at a time, so at most one of these two lines applies.
        if (const auto* a = std::get_if<PermissionRecoveryState::MissingAccessibility>(&v)) relaunch = a->relaunchSuggested;
        if (const auto* i = std::get_if<PermissionRecoveryState::MissingInputMonitoring>(&v)) relaunch = i->relaunchSuggested;
        if (relaunch) {
            p.secondary = HealthSecondaryActionMode::relaunch;
            p.secondaryTitleKey = "permission.relaunch.btn_already_granted";
        }
    } else if (s.presentedStatus == ListeningUIStatus::recovering) {
        p = state(M::retry, "arrow.triangle.2.circlepath.circle.fill", StatusTint::cyan, "recovering", "home.health.recovering.badge",
                  "onboarding.readiness.retry", K::secondary);
    } else if (s.presentedStatus == ListeningUIStatus::needsRelaunch || s.recoveryState.needsRelaunch()) {
        p = state(M::relaunchForPermissions, "arrow.clockwise.circle.fill", StatusTint::orange, "needs_relaunch",
                  "home.health.needs_relaunch.badge", "home.health.btn_relaunch", K::primary);
        p.secondary = HealthSecondaryActionMode::openSettings;
        p.secondaryTitleKey = "home.health.btn_open_settings";
    } else if (s.isPermissionStale) {
        p = state(M::repairPermissions, "exclamationmark.triangle.fill", StatusTint::orange, "stale_perm", "home.health.stale_perm.badge",
                  "home.health.btn_repair_perm", K::primary);
        p.secondary = HealthSecondaryActionMode::relaunch;
        p.secondaryTitleKey = "home.health.btn_relaunch";
    } else if (s.presentedStatus != ListeningUIStatus::healthy) {
        p = state(M::grantInputMonitoring, "hand.raised.slash.fill", StatusTint::orange, "missing_input", "home.health.missing_ax.badge",
                  "home.health.btn_grant_input", K::primary);
        p.secondary = HealthSecondaryActionMode::relaunch;
        p.secondaryTitleKey = "permission.relaunch.btn_already_granted";
    } else {
        // In a test process the system's secure input does not bring up the warning; the forced
        // warning above still does.
        p = ready(!s.isTestProcess && s.isSecureInputOn);
    }
    // While a relaunch runs its buttons say so and wait; a repair in progress holds its button.
    if (p.mode == M::relaunchForPermissions && s.isRelaunching) {
        p.primaryEnabled = false;
        p.primaryShowsRestarting = true;
    } else if (p.mode == M::repairPermissions && s.isRepairingPermissions) {
        p.primaryEnabled = false;
    }
    // Tested apart from the primary button, since both can be held at once: a stale-permission
    // card during a repair and a relaunch has both buttons disabled. The card for a needed
    // relaunch has openSettings as its secondary, which stays usable.
    if (p.secondary == HealthSecondaryActionMode::relaunch && s.isRelaunching) {
        p.secondaryTitleKey = "permission.relaunch.btn_restarting";
        p.secondaryEnabled = false;
    }
    // Derived from the mode once the card is settled. Pause, resume and retry carry no border.
    p.hasWarningBorder = p.mode == M::grantAccessibility || p.mode == M::grantInputMonitoring || p.mode == M::relaunchForPermissions ||
                         p.mode == M::repairPermissions;
    return p;
}

} // namespace morvane::app
