#pragma once

#include <functional>
#include <string>

namespace morvane::app {

// The self-updater as the running program reaches it: the shared update check with its alerts,
// the coordinator with its progress window, the checks at launch and every 21,600 s.
namespace UpdateServices {

struct Hooks {
    // The lock the running instance holds for its life (empty: none); the helper waits on it.
    std::string instanceLockPath;
    // Stops listening (the pointer speed is the system's again) and quits; main thread.
    std::function<void()> terminate;
    // Called when a check or an update starts or ends (the tray menu's entry follows it).
    std::function<void()> stateChanged;
};

// Wires the shared check to the alerts and the installer, removes stale recovery folders beside
// the install tree, and starts the automatic checks.
void start(Hooks hooks);
// A check the user asked for (the tray card's and menu's entries).
void checkNow();
bool isBusy();
// An update is being installed (its window is up).
bool isUpdating();
// At termination: the timer stops and a running check or install is cancelled.
void stop();

} // namespace UpdateServices
} // namespace morvane::app
