#pragma once

#include "MorvaneApp/AppState/Update/AppUpdateInstaller.hpp"

#include <functional>
#include <memory>
#include <string>

namespace morvane::app {

// The progress window of one update, as the coordinator drives it (the Qt window in the program,
// a recorder in tests). Main thread only.
class UpdateProgressView {
public:
    virtual ~UpdateProgressView() = default;
    virtual void apply(const AppUpdateInstallStage& stage) = 0;
    virtual void showManualDownloadOpenFailed() = 0;
    // Centred, the application activated, the window key and in front.
    virtual void present() = 0;
    // Closed by its owner: the callbacks are cleared first, so no press reaches anyone.
    virtual void closeProgrammatically() = 0;
    std::function<void()> onCancel, onRetry, onManualDownload, onDismiss;
};

// Carries out one accepted update under the progress window: runs the installer off the main
// thread, shows its stages, and on a failure waits for Retry, Manual Download or Close before it
// answers. Main thread only; one presentation at a time.
class AppAutoUpdaterCoordinator {
public:
    struct Environment {
        std::function<AppUpdateInstallerEnvironment()> installerEnvironment;
        std::function<std::unique_ptr<UpdateProgressView>(const std::string& version)> makeWindow;
        // Runs the install off the main thread (a worker pool in the program).
        std::function<void(std::function<void()>)> runInBackground;
        // False in a build without the release-signing key: the window says it cannot install
        // updates itself and Manual Download opens `downloadPage` rather than the archive.
        bool canInstall = true;
        std::string downloadPage;
    };

    explicit AppAutoUpdaterCoordinator(Environment environment);
    ~AppAutoUpdaterCoordinator();

    void presentAndInstall(const RemoteVersionPayload& release, const std::string& downloadURL,
                           std::function<void(AppUpdateInstallOutcome)> done);
    void cancelInstall();
    // The quit's cancel: cancels as above, then waits (at most `seconds`, on the main thread) for
    // a running attempt to have left the installer, so that it has removed its temporary folder
    // before the process ends. A replacement under way is not waited for: the helper owns that
    // folder. False when the attempt did not end in time.
    bool cancelInstallAndWait(double seconds);
    UpdateProgressView* windowController() const;
    const AppUpdateInstallStage& currentStage() const;
    // The failure screen is up and waits for Retry, Manual Download or Close.
    bool isAwaitingDecision() const;

    // One presentation's state (defined with the coordinator).
    struct Presentation;

private:
    std::shared_ptr<Presentation> presentation_;
    Environment environment_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace morvane::app
