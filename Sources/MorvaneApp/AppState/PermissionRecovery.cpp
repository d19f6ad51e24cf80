/*
 * Turns a set of permission facts into one recovery state by testing them in a fixed order, where
 * the first match wins. Nothing is kept between calls, so equal contexts give equal states. The
 * resulting state then tells whether a relaunch button goes with it. Printing and parsing of
 * restart reasons share one table, which keeps the two directions in step.
 */
#include "MorvaneApp/AppState/PermissionRecovery.hpp"

#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"

namespace morvane::app {

namespace {

constexpr RawStringCatalog<PermissionRestartReason, 3> restartReasonCatalog{{{
    {"postGrantRelaunchRequired", ""},
    {"returnedFromSettingsStillBlocked", ""},
    {"postResetRelaunchRecommended", ""},
}}};

} // namespace

std::string_view toString(PermissionRestartReason reason) { return restartReasonCatalog.raw(reason); }

std::optional<PermissionRestartReason> permissionRestartReasonFromString(std::string_view raw) {
    return restartReasonCatalog.parse(raw);
}

// Only the two missing-permission cases carry their own flag; paused, healthy and recovering fall
// through to false.
bool PermissionRecoveryState::shouldOfferRelaunchAction() const {
    if (auto* missing = std::get_if<MissingAccessibility>(&value)) return missing->relaunchSuggested;
    if (auto* missing = std::get_if<MissingInputMonitoring>(&value)) return missing->relaunchSuggested;
    return std::holds_alternative<NeedsRelaunch>(value) || std::holds_alternative<StalePermissions>(value);
}

PermissionRecoveryState PermissionRecoveryEvaluator::evaluate(const PermissionRecoveryContext& c) {
    using State = PermissionRecoveryState;
    if (!c.isEnabled) return State::paused();
    if (!c.isAccessibilityGranted) {
        const bool workedOnAccessibility = c.hasOpenedAccessibilitySettings || c.hasVisitedSystemSettingsWhileAXMissing ||
                                           c.hasVisitedSystemSettingsWhileUnpermitted;
        // A reset is enough by itself. A return from the settings counts only with one of the
        // three signs above, so a return alone gives false.
        return State::missingAccessibility(c.didResetTCCPermissions || (c.hasReturnedFromSystemSettings && workedOnAccessibility));
    }
    if (c.isGestureTapRecovering || c.isSystemSuspended) return State::recovering();
    // A running tap settles the matter before input monitoring is looked at, so that flag can be
    // false in a healthy state.
    if (c.isGestureTapRunning) {
        return c.isPostEventGranted ? State::healthy() : State::needsRelaunchFor(PermissionRestartReason::postGrantRelaunchRequired);
    }
    if (c.isInputMonitoringGranted) {
        return c.isConfirmedPermissionStale ? State::stalePermissions()
                                            : State::needsRelaunchFor(PermissionRestartReason::postGrantRelaunchRequired);
    }
    if (c.didResetTCCPermissions) return State::needsRelaunchFor(PermissionRestartReason::postResetRelaunchRecommended);
    if (c.hasReturnedFromSystemSettings && (c.hasOpenedInputMonitoringSettings || c.hasVisitedSystemSettingsWhileUnpermitted)) {
        return State::needsRelaunchFor(PermissionRestartReason::returnedFromSettingsStillBlocked);
    }
    // Reached, for example, after a return from a visit to the accessibility settings alone.
    return State::missingInputMonitoring(false);
}

} // namespace morvane::app
