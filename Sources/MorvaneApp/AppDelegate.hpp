#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "Platform/Host/FileDescriptor.hpp"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

class AppState;
class InstanceChannel;
class StatusBarController;
class EmergencyKeyMonitor;
class MainMenuShortcuts;

// The application delegate: launch in order, the deferred start-up, addresses opened with the
// application, reopen requests of a second instance, the main menu and termination.
class AppDelegate final : public QObject {
public:
    struct LaunchOptions {
        std::vector<std::string> arguments;
        // Addresses and files named on the command line.
        std::vector<std::string> openURLs;
        // Where the single-instance socket lives (from the data folder).
        std::string instanceSocketPath;
        // Asks the event loop to end (the quit item, the restart).
        std::function<void()> quit;
        // Puts every mouse's own speed back and returns once it is back; none: the pointer speed
        // manager's synchronous restore.
        std::function<void()> restorePointerSpeed;
    };

    explicit AppDelegate(LaunchOptions options);
    ~AppDelegate() override;

    // handOverFailed: a live instance of the same data folder did not take this launch's request
    // (it was retried); the launch ends without starting a second instance.
    enum class LaunchOutcome { running, handedOver, handOverFailed, instanceLockIsALink };
    LaunchOutcome applicationDidFinishLaunching();
    void openURLs(const std::vector<std::string>& urls);
    bool applicationShouldHandleReopen();
    void relaunchFromMainMenu();
    // The restart the tray's menu and card offer: the same relaunch, told where it came from.
    void relaunchFor(const std::string& reason);
    void applicationWillTerminate();

    const std::shared_ptr<AppState>& appState() const { return appState_; }
    // Every hook of the environments this launch composed (the tap's, the application state's,
    // the switcher's with its pointer guard, the relauncher's, the walkthrough's, and the pages'
    // as the settings window builds them)
    // that is unset where it is required, or set inert, with its reason.
    std::vector<HookFinding> composedHookFindings() const;
    // Uptime when listening was first found running after launch (for the cold-start figure).
    std::optional<double> listeningSinceUptime() const { return listeningSince_; }

private:
    // The launch's steps, in order; the first answers an outcome when this start ends there.
    std::optional<LaunchOutcome> claimInstanceAndLoadConfiguration();
    void listenForLaterLaunches();
    void installMainMenu();
    void composeApplicationState();
    void addWalkthroughAndPractice(AppWindows& windows, const std::shared_ptr<std::weak_ptr<AppState>>& stateSlot);
    void startStatusItemAndUpdates();
    void buildMainMenu();
    void runDeferredStartup();
    // The hooks of the environments the delegate holds (no page is built for it).
    std::vector<HookFinding> heldHookFindings() const;

    LaunchOptions options_;
    std::shared_ptr<AppState> appState_;
    std::unique_ptr<StatusBarController> statusBarController_;
    // Held for the whole run: this process is the instance of its data folder.
    platform::FileDescriptor instanceLock_;
    std::unique_ptr<InstanceChannel> instanceChannel_;
    std::unique_ptr<EmergencyKeyMonitor> emergencyKeyMonitor_;
    // The main menu's key equivalents, bound in every window.
    std::unique_ptr<MainMenuShortcuts> mainMenuShortcuts_;
    std::vector<std::string> pendingOpenURLs_;
    // What a look over the walkthrough's environment found when it was composed (it is moved into
    // the window's factory then).
    std::vector<HookFinding> walkthroughHookFindings_;
    std::uint64_t menuLanguageToken_ = 0;
    std::optional<double> listeningSince_;
    bool terminated_ = false;
};

} // namespace morvane::app
