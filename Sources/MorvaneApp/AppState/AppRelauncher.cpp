#include "MorvaneApp/AppState/AppRelauncher.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace morvane::app {

std::string RelaunchDestination::text() const {
    switch (value.index()) {
    case 0: return "onboarding";
    case 1: return "home";
    case 2: return "about";
    default: return "status_bar";
    }
}

std::string RelaunchError::description() const {
    switch (kind) {
    case Kind::unsupportedBundle: return "unsupported program path: " + detail;
    case Kind::bundleNotFound: return "program not found: " + detail;
    case Kind::invalidPID: return "invalid process id: " + detail;
    case Kind::spawnFailed: return detail;
    case Kind::alreadyRelaunching: return "a relaunch is already running";
    }
    return detail;
}

namespace {

std::optional<std::string> liveSpawnDetached(const RelaunchCommandSpec& command) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : command.environment) {
            if (text.starts_with(name + "=")) replaced = true;
        }
        if (!replaced) environment.emplace_back(text);
    }
    for (const auto& [name, value] : command.environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{command.executablePath};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Its own session: the new instance outlives this one and its terminal.
    platform::ChildSpawnAttributes attributes(POSIX_SPAWN_SETSID);
    pid_t child = 0;
    const int status = ::posix_spawn(&child, command.executablePath.c_str(), &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) return std::string(std::strerror(status));
    return std::nullopt;
}

std::string ownExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace

AppRelauncher::Environment AppRelauncher::Environment::live() {
    return {
        .executablePath = ownExecutablePath(),
        .arguments = {},
        .currentPID = ::getpid(),
        .defaults = &platform::UserDefaults::standard(),
        .now = [] { return platform::clock().wall(); },
        .fileExists = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; },
        .spawnDetached = liveSpawnDetached,
        // What is waiting to be written goes to disk before the new process reads it, with the
        // flight recorder's last lines, so a relaunch that goes wrong leaves its lead-up in the log.
        .flushState =
            [] {
                GestureUsageStore::shared().flush();
                FenroLog::flushFlightRecorderToDisk("AppRelauncher pre-relaunch flush", 80, false);
                FenroLog::flush();
            },
        .teardownServices = inertHook<void()>("the application's own quit stops the services on its way out"),
        // Left to the application, which installs its own quit (setTerminateApp): ending only the
        // main loop would leave the toolkit's loop, and the old process, running.
        .terminateApp = {},
    };
}

AppRelauncher& AppRelauncher::shared() {
    static auto* relauncher = new AppRelauncher(Environment::live());
    return *relauncher;
}

AppRelauncher::AppRelauncher(Environment environment) : environment_(std::move(environment)) {}

std::string AppRelauncher::cleanedReason(const std::string& reason) {
    std::string cleaned;
    for (unsigned char c : reason) {
        if (c < 0x80 && (std::isalnum(c) || c == '_' || c == '-')) cleaned.push_back(static_cast<char>(c));
    }
    return cleaned.empty() ? "permission" : cleaned;
}

std::variant<RelaunchCommandSpec, RelaunchError> AppRelauncher::buildCommandSpec(
    const std::string& executablePath, const std::vector<std::string>& arguments, pid_t currentPID, const std::string& reason,
    const std::function<bool(const std::string&)>& fileExists) {
    if (currentPID < 1) return RelaunchError{RelaunchError::Kind::invalidPID, std::to_string(currentPID)};
    if (executablePath.empty() || executablePath.front() != '/') {
        return RelaunchError{RelaunchError::Kind::unsupportedBundle, executablePath};
    }
    const auto path = std::filesystem::path(executablePath).lexically_normal().string();
    if (fileExists && !fileExists(path)) return RelaunchError{RelaunchError::Kind::bundleNotFound, path};
    return RelaunchCommandSpec{path, arguments,
                               {{"FENRO_RELAUNCHING", "1"}, {"FENRO_RELAUNCH_REASON", cleanedReason(reason)}}};
}

std::optional<RelaunchError> AppRelauncher::relaunch(const RelaunchDestination& destination, const std::string& reason) {
    if (isRelaunching_) return RelaunchError{RelaunchError::Kind::alreadyRelaunching, {}};
    auto built = buildCommandSpec(environment_.executablePath, environment_.arguments, environment_.currentPID, reason,
                                  environment_.fileExists);
    if (auto* error = std::get_if<RelaunchError>(&built)) {
        FenroLog::warning("Lifecycle", "AppRelauncher refused relaunch: " + error->description());
        return *error;
    }
    auto& defaults = *environment_.defaults;
    const auto previousStep = defaults.value(onboardingResumeStepKey);
    isRelaunching_ = true;
    savePendingDestination(destination, defaults, environment_.now());
    if (environment_.flushState) environment_.flushState();
    if (auto failure = environment_.spawnDetached(std::get<RelaunchCommandSpec>(built))) {
        isRelaunching_ = false;
        clearPendingDestination(defaults);
        if (std::holds_alternative<RelaunchDestination::Onboarding>(destination.value)) {
            if (previousStep && previousStep->is_number_integer()) {
                defaults.setInteger(onboardingResumeStepKey, previousStep->get<std::int64_t>());
            } else {
                defaults.remove(onboardingResumeStepKey);
            }
        }
        FenroLog::error("Lifecycle", "AppRelauncher failed to spawn detached helper: " + *failure);
        return RelaunchError{RelaunchError::Kind::spawnFailed, *failure};
    }
    FenroLog::info("Lifecycle", "AppRelauncher spawned detached relaunch helper (reason=" + reason +
                                    ", destination=" + destination.text() + ")");
    if (environment_.teardownServices) environment_.teardownServices();
    if (environment_.terminateApp) environment_.terminateApp();
    return std::nullopt;
}

void AppRelauncher::savePendingDestination(const RelaunchDestination& destination, platform::UserDefaults& defaults, double now) {
    defaults.setString(pendingDestinationKey, destination.text());
    defaults.setDouble(pendingTimestampKey, now);
    if (const auto* onboarding = std::get_if<RelaunchDestination::Onboarding>(&destination.value)) {
        defaults.setInteger(pendingOnboardingStepKey, onboarding->step);
        defaults.setInteger(onboardingResumeStepKey, onboarding->step);
    } else {
        defaults.remove(pendingOnboardingStepKey);
    }
}

void AppRelauncher::clearPendingDestination(platform::UserDefaults& defaults) {
    defaults.remove(pendingDestinationKey);
    defaults.remove(pendingOnboardingStepKey);
    defaults.remove(pendingTimestampKey);
}

std::optional<RelaunchDestination> AppRelauncher::consumePendingDestination(platform::UserDefaults& defaults, double now,
                                                                           double maxAge) {
    const auto text = defaults.stringValue(pendingDestinationKey);
    const auto timestamp = defaults.doubleValue(pendingTimestampKey);
    const auto stepValue = defaults.value(pendingOnboardingStepKey);
    clearPendingDestination(defaults);
    if (!text || text->empty()) return std::nullopt;
    if (!timestamp || *timestamp <= 0) return std::nullopt;
    const double age = now - *timestamp;
    if (age < -5 || age > maxAge) return std::nullopt;
    if (*text == "onboarding") {
        int step = stepValue && stepValue->is_number_integer() ? stepValue->get<int>() : 2;
        return RelaunchDestination::onboarding(std::max(step, 0));
    }
    if (*text == "home") return RelaunchDestination::home();
    if (*text == "about") return RelaunchDestination::about();
    if (*text == "status_bar") return RelaunchDestination::statusBar();
    return std::nullopt;
}

} // namespace morvane::app
