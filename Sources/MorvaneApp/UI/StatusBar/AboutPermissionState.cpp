/*
 * Reduces the permission and listening facts to one pill state, then maps that state to its text
 * keys, colour and restart button. It is a pure function of its argument, so equal facts give
 * equal presentations.
 */
#include "MorvaneApp/UI/StatusBar/AboutPermissionState.hpp"

namespace morvane::app {

AboutPermissionPresentation aboutPermissionPresentation(const AboutPermissionFacts& f) {
    // A missing post-event right asks for a restart only while accessibility is also not granted.
    const bool nr = f.relaunchRequested || (!f.accessibilityGranted && f.postEventMissing);
    // With listening switched off, health is not required: input monitoring being granted is
    // enough, unless recovery is under way.
    const bool ready = f.accessibilityGranted && !f.postEventMissing &&
                       (f.status == ListeningUIStatus::healthy ||
                        (!f.enabled && f.inputMonitoringGranted && f.status != ListeningUIStatus::recovering));
    AboutPermissionState state;
    if (ready) {
        // A needed restart outranks a stale grant.
        state = nr ? AboutPermissionState::restartNeeded : f.stale ? AboutPermissionState::stale : AboutPermissionState::granted;
    } else if (f.status == ListeningUIStatus::recovering) {
        state = AboutPermissionState::reconnecting;
    } else {
        state = nr ? AboutPermissionState::restartNeeded : f.stale ? AboutPermissionState::stale : AboutPermissionState::notGranted;
    }
    switch (state) {
    case AboutPermissionState::granted: return {state, "about.perm.granted", PillColor::green, "about.perm.desc", false, nr};
    case AboutPermissionState::stale: return {state, "about.perm.stale", PillColor::orange, "about.perm.stale_desc", true, nr};
    case AboutPermissionState::restartNeeded: return {state, "about.perm.needs_relaunch", PillColor::orange, "about.perm.desc", true, nr};
    case AboutPermissionState::notGranted: return {state, "about.perm.denied", PillColor::red, "about.perm.desc", true, nr};
    case AboutPermissionState::reconnecting:
        // Recovery may end by itself, so the restart button appears only for a needed restart or a
        // stale grant.
        return {state, "settings.status.input_recovering", PillColor::cyan, "about.perm.desc", nr || f.stale, nr};
    }
    return {};
}

} // namespace morvane::app
