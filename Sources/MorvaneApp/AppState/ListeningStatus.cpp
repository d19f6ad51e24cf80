#include "MorvaneApp/AppState/ListeningStatus.hpp"

#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"

namespace morvane::app {

namespace {

constexpr RawStringCatalog<ListeningUIStatus, 6> statusCatalog{{{
    {"healthy", ""},
    {"paused", ""},
    {"missingAccessibility", ""},
    {"recovering", ""},
    {"needsRelaunch", ""},
    {"unavailable", ""},
}}};

constexpr RawStringCatalog<ListeningStatusTransitionReason, 5> reasonCatalog{{{
    {"permission", ""},
    {"tapDisabled", ""},
    {"wakeReconnect", ""},
    {"paused", ""},
    {"healthy", ""},
}}};

constexpr RawStringCatalog<ListeningFailureReason, 1> failureCatalog{{{{"tap_start_failed", ""}}}};

} // namespace

std::string_view toString(ListeningUIStatus status) { return statusCatalog.raw(status); }
std::optional<ListeningUIStatus> listeningUIStatusFromString(std::string_view raw) { return statusCatalog.parse(raw); }
std::string_view toString(ListeningStatusTransitionReason reason) { return reasonCatalog.raw(reason); }
std::optional<ListeningStatusTransitionReason> listeningStatusTransitionReasonFromString(std::string_view raw) {
    return reasonCatalog.parse(raw);
}
std::string_view toString(ListeningFailureReason reason) { return failureCatalog.raw(reason); }
std::optional<ListeningFailureReason> listeningFailureReasonFromString(std::string_view raw) {
    return failureCatalog.parse(raw);
}

} // namespace morvane::app
