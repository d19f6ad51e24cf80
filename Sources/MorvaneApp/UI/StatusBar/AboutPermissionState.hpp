#pragma once

#include "MorvaneApp/AppState/ListeningStatus.hpp"

#include <string_view>

namespace morvane::app {

// What the About page's permission pill says. A Linux desktop keeps no per-program grants, so
// here the grants read as given and the pill follows the listening health alone.
enum class AboutPermissionState { granted, stale, restartNeeded, notGranted, reconnecting };

struct AboutPermissionFacts {
    // The application state's answer, else the live check.
    bool accessibilityGranted = true;
    bool inputMonitoringGranted = true;
    // Counts only when both the state and the live check say so.
    bool postEventMissing = false;
    ListeningUIStatus status = ListeningUIStatus::healthy;
    bool stale = false;
    bool enabled = true;
    // The status or the recovery state asks for a relaunch.
    bool relaunchRequested = false;
    bool operator==(const AboutPermissionFacts&) const = default;
};

enum class PillColor { green, orange, red, cyan };

struct AboutPermissionPresentation {
    AboutPermissionState state = AboutPermissionState::granted;
    const char* pillKey = "";
    PillColor color = PillColor::green;
    const char* descriptionKey = "";
    bool restartShown = false;
    // Restart needed (the restart button then takes the primary style).
    bool needsRelaunch = false;
    // The keys by their text: the same key written in two places need not be one address.
    bool operator==(const AboutPermissionPresentation& o) const {
        return state == o.state && std::string_view(pillKey) == o.pillKey && color == o.color &&
               std::string_view(descriptionKey) == o.descriptionKey && restartShown == o.restartShown && needsRelaunch == o.needsRelaunch;
    }
};

AboutPermissionPresentation aboutPermissionPresentation(const AboutPermissionFacts& facts);

} // namespace morvane::app
