#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

class AppState;

// The start-up work queued at the end of launching: the configuration-recovery alert, the
// destination saved before a relaunch, onboarding or the crash-report offer, and the addresses
// that arrived while launching. Plain logic over the state and its windows.
struct DeferredStartupEnvironment {
    platform::UserDefaults* defaults = nullptr;
    // The configuration manager's recorded error (present after a failed start-up load).
    std::function<std::optional<std::string>()> lastSaveError;
    // The name under which a damaged configuration database was kept aside when the start-up
    // load put the backup's configuration in its place; none when it did not.
    std::function<std::optional<std::string>()> recoveredDamagedStore;
    // The name under which an empty configuration database was kept aside when no backup could
    // stand in for it (the factory configuration took its place); none when that did not happen.
    std::function<std::optional<std::string>()> emptyStoreKeptAs;
    // Why the configuration folder cannot be written (a read-only home), or none.
    std::function<std::optional<std::string>()> readOnlyStore;
    // Loads the stored configuration again.
    std::function<void()> reloadConfiguration;
    std::function<double()> now;
    std::function<void()> requestAccessibility;
    // The crash report offer, 1.2 s later.
    std::function<void()> scheduleCrashReportPrompt;
    bool isTestProcess = false;
    // The running program's version (empty: none, and no what's-new).
    std::string currentVersion;
};

class AppLaunchSequence {
public:
    // Takes the queued addresses (emptied) when it hands them on.
    static void runDeferredStartup(AppState& state, const DeferredStartupEnvironment& environment,
                                   std::vector<std::string>& pendingOpenURLs);

private:
    static void presentConfigurationRecovery(AppState& state, const DeferredStartupEnvironment& environment,
                                             std::vector<std::string> pendingOpenURLs);
};

} // namespace morvane::app
