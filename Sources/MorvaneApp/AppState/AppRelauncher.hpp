#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

// Where a relaunched process resumes.
struct RelaunchDestination {
    struct Onboarding {
        int step = 0;
        bool operator==(const Onboarding&) const = default;
    };
    struct Home {
        bool operator==(const Home&) const = default;
    };
    struct About {
        bool operator==(const About&) const = default;
    };
    struct StatusBar {
        bool operator==(const StatusBar&) const = default;
    };
    std::variant<Onboarding, Home, About, StatusBar> value;
    bool operator==(const RelaunchDestination&) const = default;

    static RelaunchDestination onboarding(int step) { return {Onboarding{step}}; }
    static RelaunchDestination home() { return {Home{}}; }
    static RelaunchDestination about() { return {About{}}; }
    static RelaunchDestination statusBar() { return {StatusBar{}}; }
    // "onboarding", "home", "about", "status_bar".
    std::string text() const;
};

struct RelaunchError {
    enum class Kind { unsupportedBundle, bundleNotFound, invalidPID, spawnFailed, alreadyRelaunching };
    Kind kind = Kind::spawnFailed;
    std::string detail;
    bool operator==(const RelaunchError&) const = default;
    std::string description() const;
};

// The program and arguments of a relaunch: our own executable, spawned directly (no shell), so
// the reason and paths never pass through a command interpreter.
struct RelaunchCommandSpec {
    std::string executablePath;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    bool operator==(const RelaunchCommandSpec&) const = default;
};

// Restarts the program: stores where the new process resumes, starts a new process of our own
// executable marked as a relaunch (its single-instance guard waits for this one to go), then
// tears the services down and quits.
class AppRelauncher {
public:
    static constexpr const char* pendingDestinationKey = "fenro.relaunch.pending_destination";
    static constexpr const char* pendingOnboardingStepKey = "fenro.relaunch.pending_onboarding_step";
    static constexpr const char* pendingTimestampKey = "fenro.relaunch.pending_timestamp";
    static constexpr const char* onboardingResumeStepKey = "fenro.onboarding.resumeStep";
    static constexpr double defaultPendingMaxAge = 45;

    struct Environment {
        std::string executablePath;
        std::vector<std::string> arguments;
        pid_t currentPID = 0;
        platform::UserDefaults* defaults = nullptr;
        std::function<double()> now;
        std::function<bool(const std::string& path)> fileExists;
        // Starts the command detached; an error text on failure.
        std::function<std::optional<std::string>(const RelaunchCommandSpec&)> spawnDetached;
        std::function<void()> flushState;
        std::function<void()> teardownServices;
        std::function<void()> terminateApp;
        static Environment live();
        // Names each hook for a look over the running program's composition (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };

    static AppRelauncher& shared();
    explicit AppRelauncher(Environment environment);

    // The reason kept to ASCII letters, digits, "_" and "-"; "permission" when nothing remains.
    static std::string cleanedReason(const std::string& reason);
    static std::variant<RelaunchCommandSpec, RelaunchError> buildCommandSpec(const std::string& executablePath,
                                                                           const std::vector<std::string>& arguments,
                                                                           pid_t currentPID, const std::string& reason,
                                                                           const std::function<bool(const std::string&)>& fileExists);
    std::optional<RelaunchError> relaunch(const RelaunchDestination& destination, const std::string& reason);
    bool isRelaunching() const { return isRelaunching_; }
    const Environment& environment() const { return environment_; }
    // How the running program ends once the new process is started: the application's own quit
    // (its event loop is the toolkit's). Installed by the application at launch.
    void setTerminateApp(std::function<void()> terminate) { environment_.terminateApp = std::move(terminate); }

    static void savePendingDestination(const RelaunchDestination& destination, platform::UserDefaults& defaults, double now);
    static std::optional<RelaunchDestination> consumePendingDestination(platform::UserDefaults& defaults, double now,
                                                                        double maxAge = defaultPendingMaxAge);
    static void clearPendingDestination(platform::UserDefaults& defaults);

private:
    Environment environment_;
    bool isRelaunching_ = false;
};

} // namespace morvane::app
