#pragma once

#include "MorvaneCore/Foundation/Permissions/DesktopSettingsPanels.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The single place that checks, requests and opens the settings of the privacy grants the program
// needs, and repairs a grant the system reports as given but that no longer works. It keeps no
// state: every answer is read from the installed platform at the time of the call.
class PermissionManager {
public:
    // Runs an executable with arguments and answers its exit status (−1 when it cannot start).
    using ProcessRunner = std::function<std::int32_t(const std::string& path, const std::vector<std::string>& arguments)>;

    static constexpr std::string_view privacyResetToolPath = "/usr/bin/tccutil";

    // How a settings panel is found and shown. Each part left empty takes the live form: the
    // session's XDG_CURRENT_DESKTOP, the PATH, a detached start of the panel (never in a test
    // run), and a log line where no window was told to show the steps.
    struct SettingsOpening {
        std::function<std::string()> currentDesktop;
        std::function<bool(const std::string& executable)> installed;
        std::function<bool(const DesktopSettingsPanels::Command&)> start;
        // Shows the steps of a panel that could not be started (main thread).
        std::function<void(DesktopSettingsPanels::Panel)> showGuidance;
    };
    void setSettingsOpening(SettingsOpening opening);

    static PermissionManager& shared();

    bool isAccessibilityGranted() const;
    bool isInputMonitoringGranted() const;
    bool isPostEventGranted() const;
    bool isScreenRecordingGranted() const;
    bool isMicrophoneGranted() const;
    bool isSpeechRecognitionGranted() const;

    bool requestAccessibility();
    bool requestInputMonitoring();
    bool requestScreenRecording();
    // The completion runs later on the main loop with the answer.
    void requestMicrophone(std::function<void(bool)> completion);
    void requestSpeechRecognition(std::function<void(bool)> completion);

    void openAccessibilitySettings();
    void openInputMonitoringSettings();
    void openScreenRecordingSettings();
    void openMicrophoneSettings();
    void openSpeechRecognitionSettings();

    void recheckAccessibilityAndOpenSettings();
    void recheckInputMonitoringAndOpenSettings();
    void recheckAccessibilityAndInputMonitoringAndOpenSettings();
    void recheckScreenRecordingAndOpenSettings();

    // A grant reported as given whose tap still will not come back after a reconnect attempt.
    static bool isPermissionStale(bool isEnabled, bool isAccessibilityGranted, bool isInputMonitoringGranted,
                                  bool isPostEventGranted, bool isEventTapLive, bool isTapRecovering,
                                  bool isSystemSuspended, bool hasDebouncedNonLive, bool hasAttemptedActiveReconnect);

    // Resets the privacy records of the program's own identifier (blank means the own one; any
    // other identifier is refused) and asks again. Blocks while the resets run; never call it on
    // the main thread without a runner of your own.
    bool resetTCCPermissionsAndReauthorize(std::string_view bundleIdentifier, ProcessRunner processRunner = {},
                                           std::function<void()> openSettings = {});
    // The same without blocking: `stopTap` and `openSettings` run on the main loop, the resets on
    // the user-initiated pool, and `completion` on the main loop with the outcome.
    void resetTCCPermissionsAndReauthorizeAsync(std::string bundleIdentifier, std::function<void()> stopTap,
                                                ProcessRunner processRunner, std::function<void()> openSettings,
                                                std::function<void(bool)> completion);

    // Without a runner of the caller's: the privacy tool's resets go to the platform's grants; any
    // other executable is started with its standard streams on the null device.
    static std::int32_t defaultProcessRunner(const std::string& path, const std::vector<std::string>& arguments);

    // The identifier a reset applies to; empty when the request names another program.
    static std::string resetTarget(std::string_view bundleIdentifier);

private:
    PermissionManager() = default;
    SettingsOpening opening_;
    void openPanel(DesktopSettingsPanels::Panel panel);
    static bool runResets(const std::string& identifier, const ProcessRunner& runner);
    void reauthorize(const std::function<void()>& openSettings);
};

} // namespace morvane
