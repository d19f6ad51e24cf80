#pragma once

#include <optional>
#include <string_view>

namespace morvane::app {

// The one listening status the interface shows, stored and logged by its case name.
enum class ListeningUIStatus { healthy, paused, missingAccessibility, recovering, needsRelaunch, unavailable };

// Why the presented status changed, logged by its case name.
enum class ListeningStatusTransitionReason { permission, tapDisabled, wakeReconnect, paused, healthy };

// Why the tap is not running; its raw text travels as the "reason" of the listening notification.
enum class ListeningFailureReason { tapStartFailed };

std::string_view toString(ListeningUIStatus status);
std::optional<ListeningUIStatus> listeningUIStatusFromString(std::string_view raw);
std::string_view toString(ListeningStatusTransitionReason reason);
std::optional<ListeningStatusTransitionReason> listeningStatusTransitionReasonFromString(std::string_view raw);
// "tap_start_failed".
std::string_view toString(ListeningFailureReason reason);
std::optional<ListeningFailureReason> listeningFailureReasonFromString(std::string_view raw);

// One change of the presented status. `timestamp` is wall-clock seconds since 1970.
struct ListeningStatusTransition {
    double timestamp = 0;
    ListeningUIStatus from = ListeningUIStatus::unavailable;
    ListeningUIStatus to = ListeningUIStatus::unavailable;
    ListeningStatusTransitionReason reason = ListeningStatusTransitionReason::healthy;
    bool operator==(const ListeningStatusTransition&) const = default;
};

} // namespace morvane::app
