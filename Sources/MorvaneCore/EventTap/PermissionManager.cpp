/*
 * Checks and requests the privacy permissions through the platform service, opens the desktop's
 * settings for them and resets the application's own grants. Settings are opened by trying the
 * desktop's candidate commands in turn, with guidance or a log line as the last resort. A reset
 * first checks its target, then runs both resets and asks for the permissions again only if both
 * succeeded. The asynchronous form does the same in stages that pass from the main thread to a
 * worker and back. In a test process several steps are skipped or answered without asking the
 * platform.
 */
#include "MorvaneCore/EventTap/PermissionManager.hpp"

#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

extern char** environ;

namespace morvane {

using platform::AuthorizationStatus;
using platform::PermissionKind;

namespace {

constexpr std::string_view whitespace = " \t\n\r\v\f";

// The result points into the argument and is valid only as long as that text is. "  a b " has its
// first character at 2 and its last at 4, so 4 - 2 + 1 = 3 characters remain: "a b".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(whitespace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

// A platform without a permission service counts as not granted.
bool isGranted(PermissionKind kind) {
    const auto services = platform::services();
    return services->permissions && services->permissions->isGranted(kind);
}

bool request(PermissionKind kind) {
    const auto services = platform::services();
    return services->permissions && services->permissions->request(kind);
}

void requestAsync(PermissionKind kind, std::function<void(bool)> completion) {
    const auto services = platform::services();
    if (!services->permissions) {
        // Posted and not called on the spot, so the caller does not get its answer in the middle
        // of its own call. With a service, the completion runs wherever the service calls its
        // handler.
        platform::MainLoop::shared().post([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    services->permissions->requestAuthorization(kind, [completion = std::move(completion)](AuthorizationStatus status) {
        // Any status other than authorized, including one where nothing was decided, is reported
        // as false.
        if (completion) completion(status == AuthorizationStatus::authorized);
    });
}

// A panel of the desktop runs in a session of its own, so that it outlives nothing of ours and
// our signals never reach it; its end is collected on a thread that only waits.
bool startDetached(const DesktopSettingsPanels::Command& command) {
    // Tests must not open real panels. The false sends openPanel() on to the next candidate and in
    // the end to the guidance.
    if (RuntimeStorage::isTestProcess()) return false;
    std::vector<std::string> argv{command.executable};
    argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
    const auto started = platform::launchDetached(argv);
    if (!started) {
        FenroLog::warning("Permission", fmt::format("could not start {}: error {}", command.executable, started.error()));
        return false;
    }
    return true;
}

std::string_view panelName(DesktopSettingsPanels::Panel panel) {
    switch (panel) {
    case DesktopSettingsPanels::Panel::accessibility: return "accessibility";
    case DesktopSettingsPanels::Panel::inputMonitoring: return "input monitoring";
    case DesktopSettingsPanels::Panel::screenRecording: return "screen recording";
    case DesktopSettingsPanels::Panel::microphone: return "microphone";
    case DesktopSettingsPanels::Panel::speechRecognition: return "speech recognition";
    }
    return "settings";
}

// Knows just the two names that runResets() passes. For another name, defaultProcessRunner() goes
// on to start the tool as a real process.
std::optional<PermissionKind> resettableService(std::string_view service) {
    if (service == "Accessibility") return PermissionKind::accessibility;
    if (service == "ListenEvent") return PermissionKind::listenEvent;
    return std::nullopt;
}

} // namespace

PermissionManager& PermissionManager::shared() {
    // Never deleted, so callbacks that hold a pointer to it stay valid until the process ends.
    static auto* instance = new PermissionManager();
    return *instance;
}

bool PermissionManager::isAccessibilityGranted() const { return isGranted(PermissionKind::accessibility); }
bool PermissionManager::isInputMonitoringGranted() const {
    // A test process is told yes without asking the platform; the accessibility check has no such
    // shortcut.
    return RuntimeStorage::isTestProcess() || isGranted(PermissionKind::listenEvent);
}
bool PermissionManager::isPostEventGranted() const {
    return RuntimeStorage::isTestProcess() || isGranted(PermissionKind::postEvent);
}
bool PermissionManager::isScreenRecordingGranted() const { return isGranted(PermissionKind::screenCapture); }
bool PermissionManager::isMicrophoneGranted() const { return isGranted(PermissionKind::microphone); }
bool PermissionManager::isSpeechRecognitionGranted() const { return isGranted(PermissionKind::speechRecognition); }

bool PermissionManager::requestAccessibility() { return request(PermissionKind::accessibility); }
bool PermissionManager::requestInputMonitoring() {
    return RuntimeStorage::isTestProcess() || request(PermissionKind::listenEvent);
}
bool PermissionManager::requestScreenRecording() { return request(PermissionKind::screenCapture); }
void PermissionManager::requestMicrophone(std::function<void(bool)> completion) {
    requestAsync(PermissionKind::microphone, std::move(completion));
}
void PermissionManager::requestSpeechRecognition(std::function<void(bool)> completion) {
    requestAsync(PermissionKind::speechRecognition, std::move(completion));
}

void PermissionManager::setSettingsOpening(SettingsOpening opening) { opening_ = std::move(opening); }

void PermissionManager::openPanel(DesktopSettingsPanels::Panel panel) {
    std::string desktop;
    if (opening_.currentDesktop) {
        // The hook takes precedence over the environment; with neither, the name stays empty and
        // the candidates are chosen for an empty desktop name.
        desktop = opening_.currentDesktop();
    } else if (const char* current = std::getenv("XDG_CURRENT_DESKTOP")) {
        desktop = current;
    }
    const auto installed = opening_.installed ? opening_.installed : [](const std::string& name) {
        return platform::ProcessRunner::which(name).has_value();
    };
    for (const auto& command : DesktopSettingsPanels::candidates(panel, desktop)) {
        if (!installed(command.executable)) continue;
        // The first command that starts ends the search, and one that fails lets the next have its
        // turn. A start hook replaces startDetached() altogether, including its test for a test
        // process.
        if (opening_.start ? opening_.start(command) : startDetached(command)) return;
    }
    // No panel of this desktop holds it, or none would start: the person is told what to do.
    if (opening_.showGuidance) {
        opening_.showGuidance(panel);
    } else {
        FenroLog::info("Permission", fmt::format("no settings panel for {} on desktop '{}'", panelName(panel), desktop));
    }
}

void PermissionManager::openAccessibilitySettings() { openPanel(DesktopSettingsPanels::Panel::accessibility); }
void PermissionManager::openInputMonitoringSettings() { openPanel(DesktopSettingsPanels::Panel::inputMonitoring); }
void PermissionManager::openScreenRecordingSettings() { openPanel(DesktopSettingsPanels::Panel::screenRecording); }
void PermissionManager::openMicrophoneSettings() { openPanel(DesktopSettingsPanels::Panel::microphone); }
void PermissionManager::openSpeechRecognitionSettings() { openPanel(DesktopSettingsPanels::Panel::speechRecognition); }

// The answer to the request is ignored: the settings open even if access is already granted.
void PermissionManager::recheckAccessibilityAndOpenSettings() {
    requestAccessibility();
    openAccessibilitySettings();
}

void PermissionManager::recheckInputMonitoringAndOpenSettings() {
    // Only the request is left out in a test process; the search for a panel still runs.
    if (!RuntimeStorage::isTestProcess()) request(PermissionKind::listenEvent);
    openInputMonitoringSettings();
}

void PermissionManager::recheckAccessibilityAndInputMonitoringAndOpenSettings() {
    requestAccessibility();
    if (!RuntimeStorage::isTestProcess()) request(PermissionKind::listenEvent);
    // Both permissions are requested, but just one panel is opened, the one for accessibility.
    openAccessibilitySettings();
}

void PermissionManager::recheckScreenRecordingAndOpenSettings() {
    requestScreenRecording();
    openScreenRecordingSettings();
}

// True only when the grants look right and the tap is still dead after all gentler explanations
// are used up: it is not recovering, the system is not suspended, the outage has outlasted the
// debounce and a reconnect was tried. With everything else met but no reconnect tried yet, the
// result is false. The post-event grant has no influence.
bool PermissionManager::isPermissionStale(bool isEnabled, bool isAccessibilityGranted, bool isInputMonitoringGranted,
                                          bool /*isPostEventGranted*/, bool isEventTapLive, bool isTapRecovering,
                                          bool isSystemSuspended, bool hasDebouncedNonLive,
                                          bool hasAttemptedActiveReconnect) {
    return isEnabled && isAccessibilityGranted && isInputMonitoringGranted && !isEventTapLive && !isTapRecovering &&
           !isSystemSuspended && hasDebouncedNonLive && hasAttemptedActiveReconnect;
}

// An empty result means refused, and both reset methods stop on it. Blank input stands for this
// application, and surrounding white space is dropped before the comparison.
std::string PermissionManager::resetTarget(std::string_view bundleIdentifier) {
    const std::string_view identifier = trimmed(bundleIdentifier);
    if (identifier.empty() || identifier == ApplicationIdentity::bundleIdentifier) {
        return std::string(ApplicationIdentity::bundleIdentifier);
    }
    // Resetting another program's privacy records is never ours to do.
    FenroLog::warning("Permission", fmt::format("refused to reset the privacy records of {}", identifier));
    return {};
}

std::int32_t PermissionManager::defaultProcessRunner(const std::string& path, const std::vector<std::string>& arguments) {
    // The application's own resets are answered by the platform service without starting a
    // process. {"reset", "ListenEvent", own identifier} matches and gives 0 or 1 in the manner of
    // an exit status; any other shape of command is run as a process below.
    if (path == privacyResetToolPath && arguments.size() == 3 && arguments[0] == "reset" &&
        arguments[2] == ApplicationIdentity::bundleIdentifier) {
        if (auto kind = resettableService(arguments[1])) {
            const auto services = platform::services();
            return services->permissions && services->permissions->resetGrant(*kind) ? 0 : 1;
        }
    }
    platform::ProcessRequest request{.executable = path, .arguments = arguments};
    request.maxOutputBytes = 0;
    auto result = platform::ProcessRunner::run(request);
    if (!result) {
        FenroLog::warning("Permission", fmt::format("执行 {} {} 失败: {}", path, fmt::join(arguments, " "),
                                                    result.error().description()));
        return -1;
    }
    // A process that ended without an exit status gives -1, like one that could not be run, so a
    // comparison with 0 treats both as failures.
    return result->exitStatus.value_or(-1);
}

bool PermissionManager::runResets(const std::string& identifier, const ProcessRunner& runner) {
    const std::string tool(privacyResetToolPath);
    const std::int32_t accessibility = runner(tool, {"reset", "Accessibility", identifier});
    // Runs before the first result is looked at, so a failed accessibility reset does not keep
    // this one from being tried. With results 0 and 1 the method returns false although the first
    // reset went through.
    const std::int32_t listenEvent = runner(tool, {"reset", "ListenEvent", identifier});
    return accessibility == 0 && listenEvent == 0;
}

void PermissionManager::reauthorize(const std::function<void()>& openSettings) {
    // A given function takes the place of the requests as well as of the panel.
    if (openSettings) {
        openSettings();
        return;
    }
    requestAccessibility();
    if (!RuntimeStorage::isTestProcess()) request(PermissionKind::listenEvent);
    openAccessibilitySettings();
}

bool PermissionManager::resetTCCPermissionsAndReauthorize(std::string_view bundleIdentifier, ProcessRunner processRunner,
                                                          std::function<void()> openSettings) {
    const std::string identifier = resetTarget(bundleIdentifier);
    // A refused target ends here, before the event tap or any grant is touched.
    if (identifier.empty()) return false;
    if (!processRunner) {
        // Without a runner a test resets nothing: the settings function is still called, but the
        // result is false.
        if (RuntimeStorage::isTestProcess()) {
            if (openSettings) openSettings();
            return false;
        }
        // Only the built-in runner brings this stop with it; a caller that passes its own runner
        // must stop the tap itself if it needs to.
        EventTapManager::shared().stop();
        processRunner = defaultProcessRunner;
    }
    if (!runResets(identifier, processRunner)) return false;
    reauthorize(openSettings);
    return true;
}

// Stops the tap on the main thread, runs the resets on a worker, and returns to the main thread to
// ask again and report. The completion runs there once on each path, with false for a refused
// target or a failed reset.
void PermissionManager::resetTCCPermissionsAndReauthorizeAsync(std::string bundleIdentifier, std::function<void()> stopTap,
                                                               ProcessRunner processRunner,
                                                               std::function<void()> openSettings,
                                                               std::function<void(bool)> completion) {
    auto finish = [completion](bool ok) {
        if (completion) completion(ok);
    };
    const std::string identifier = resetTarget(bundleIdentifier);
    if (identifier.empty()) {
        platform::MainLoop::shared().post([finish] { finish(false); });
        return;
    }
    // Mutable because the runner may be filled in below. It holds a bare pointer to this object,
    // which must therefore outlive the whole chain, as the shared instance does.
    auto onMain = [this, identifier, stopTap = std::move(stopTap), runner = std::move(processRunner),
                   openSettings = std::move(openSettings), finish]() mutable {
        // Unlike in the synchronous form, the tap is also stopped when the caller brings its own
        // runner.
        if (stopTap) {
            stopTap();
        } else if (!RuntimeStorage::isTestProcess()) {
            EventTapManager::shared().stop();
        }
        if (!runner) {
            if (RuntimeStorage::isTestProcess()) {
                if (openSettings) openSettings();
                // If the caller is on the main thread, this completion runs before the method has
                // returned.
                finish(false);
                return;
            }
            runner = defaultProcessRunner;
        }
        // The resets may wait for a process to end, which would hold up the main thread.
        platform::GlobalPool::userInitiated().async([this, identifier, runner, openSettings, finish] {
            const bool ok = runResets(identifier, runner);
            platform::MainLoop::shared().post([this, ok, openSettings, finish] {
                // Asks again before reporting, so the completion finds the settings step already
                // begun.
                if (ok) reauthorize(openSettings);
                finish(ok);
            });
        });
    };
    // On the main thread the tap is stopped before this method returns; from another thread that
    // happens only when the main loop gets to it.
    if (platform::MainLoop::isMainThread()) {
        onMain();
    } else {
        platform::MainLoop::shared().post(std::move(onMain));
    }
}

} // namespace morvane
