#pragma once

#include "MorvaneApp/AppState/ListeningStatus.hpp"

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
    bool operator==(const AboutPermissionPresentation&) const = default;
};

AboutPermissionPresentation aboutPermissionPresentation(const AboutPermissionFacts& facts);

} // namespace morvane::app
