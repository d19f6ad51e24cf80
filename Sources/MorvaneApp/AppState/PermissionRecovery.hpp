/*
 * Describes the recovery state of gesture listening as a variant, so that exactly one case holds
 * at a time and details such as a restart reason exist only in the case they belong to. A caller
 * fills a context with the current facts, passes it to the evaluator and reads the state it gets
 * back. States and contexts compare by value, which lets a caller detect a change by comparing the
 * old one with the new.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace morvane::app {

// Why a relaunch is needed; raw text equals the case name.
enum class PermissionRestartReason { postGrantRelaunchRequired, returnedFromSettingsStillBlocked, postResetRelaunchRecommended };

std::string_view toString(PermissionRestartReason reason);
// Exact and case-sensitive.
std::optional<PermissionRestartReason> permissionRestartReasonFromString(std::string_view raw);

// Which single recovery state listening and its permissions are in.
struct PermissionRecoveryState {
    struct MissingAccessibility {
        bool relaunchSuggested = false;
        bool operator==(const MissingAccessibility&) const = default;
    };
    struct MissingInputMonitoring {
        // The evaluator passes only false here: when a relaunch would help with input monitoring,
        // it answers with the needs-relaunch case instead.
        bool relaunchSuggested = false;
        bool operator==(const MissingInputMonitoring&) const = default;
    };
    struct NeedsRelaunch {
        PermissionRestartReason reason = PermissionRestartReason::postGrantRelaunchRequired;
        bool operator==(const NeedsRelaunch&) const = default;
    };
    struct Paused {
        bool operator==(const Paused&) const = default;
    };
    struct Healthy {
        bool operator==(const Healthy&) const = default;
    };
    struct Recovering {
        bool operator==(const Recovering&) const = default;
    };
    struct StalePermissions {
        bool operator==(const StalePermissions&) const = default;
    };
    using Value = std::variant<MissingAccessibility, MissingInputMonitoring, NeedsRelaunch, Paused, Healthy, Recovering,
                               StalePermissions>;
    // A default-constructed state equals the one the evaluator gives for a context that is not
    // enabled.
    Value value = Paused{};

    static PermissionRecoveryState missingAccessibility(bool relaunchSuggested) { return {MissingAccessibility{relaunchSuggested}}; }
    static PermissionRecoveryState missingInputMonitoring(bool relaunchSuggested) {
        return {MissingInputMonitoring{relaunchSuggested}};
    }
    static PermissionRecoveryState needsRelaunchFor(PermissionRestartReason reason) { return {NeedsRelaunch{reason}}; }
    static PermissionRecoveryState paused() { return {Paused{}}; }
    static PermissionRecoveryState healthy() { return {Healthy{}}; }
    static PermissionRecoveryState recovering() { return {Recovering{}}; }
    static PermissionRecoveryState stalePermissions() { return {StalePermissions{}}; }

    // True for the needs-relaunch case, whatever its reason.
    bool needsRelaunch() const { return std::holds_alternative<NeedsRelaunch>(value); }
    // Whether the interface offers a relaunch button.
    bool shouldOfferRelaunchAction() const;

    bool operator==(const PermissionRecoveryState&) const = default;
};

// Fourteen facts about listening and its permissions, in this order.
struct PermissionRecoveryContext {
    // These members have no initializers, so a context declared without braces holds indeterminate
    // values. With positional initialization, two swapped flags still compile, so a change of
    // order must be carried to every such place.
    bool isEnabled;
    bool isAccessibilityGranted;
    bool isInputMonitoringGranted;
    bool isPostEventGranted;
    bool isGestureTapRunning;
    bool isGestureTapRecovering;
    bool isSystemSuspended;
    // Matters only when input monitoring is granted but the tap is neither running, recovering nor
    // suspended; it then selects stale permissions over a relaunch request.
    bool isConfirmedPermissionStale;
    bool hasOpenedAccessibilitySettings;
    bool hasOpenedInputMonitoringSettings;
    bool hasVisitedSystemSettingsWhileAXMissing;
    bool hasVisitedSystemSettingsWhileUnpermitted;
    // Changes the result only together with an opened or visited flag that fits the missing
    // permission.
    bool hasReturnedFromSystemSettings;
    bool didResetTCCPermissions;
    bool operator==(const PermissionRecoveryContext&) const = default;
};

// Pure: every context yields exactly one state.
struct PermissionRecoveryEvaluator {
    PermissionRecoveryEvaluator() = delete;
    static PermissionRecoveryState evaluate(const PermissionRecoveryContext& context);
};

} // namespace morvane::app

// Hashes the raw text, so equal reasons hash alike; a new reason needs its own catalog entry.
template <>
struct std::hash<morvane::app::PermissionRestartReason> {
    std::size_t operator()(morvane::app::PermissionRestartReason value) const noexcept {
        return std::hash<std::string_view>{}(morvane::app::toString(value));
    }
};
