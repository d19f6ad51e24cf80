#include "MorvaneApp/UI/Update/UpdateServices.hpp"

#include "MorvaneApp/AppState/Update/AppAutoUpdaterCoordinator.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/UI/Update/UpdateAlerts.hpp"
#include "MorvaneApp/UI/Update/UpdateProgressWindow.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace morvane::app::UpdateServices {
namespace {

struct Services {
    std::unique_ptr<AppAutoUpdaterCoordinator> coordinator;
    std::unique_ptr<QTimer> timer;
    platform::NotificationCenter::Token stateToken;
};

Services& services() {
    static auto* const instance = new Services();
    return *instance;
}

// How long a quit waits for a cancelled install to clean up: the installer notices the cancel
// within a fraction of a second wherever it is (download, digest, unpacking).
constexpr double quitWaitSeconds = 3;

bool openURL(const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

} // namespace

void start(Hooks hooks) {
    auto& s = services();
    if (s.coordinator) return;
    auto settings = AppUpdateInstallerEnvironment::LiveSettings::standard();
    settings.instanceLockPath = hooks.instanceLockPath;
    settings.terminate = hooks.terminate;
    settings.openURL = openURL;
    AppAutoUpdaterCoordinator::Environment environment;
    environment.installerEnvironment = [settings] { return AppUpdateInstallerEnvironment::live(settings); };
    environment.makeWindow = [](const std::string& version) { return std::make_unique<QtUpdateProgressView>(version); };
    environment.runInBackground = [](std::function<void()> work) { platform::GlobalPool::userInitiated().async(std::move(work)); };
    environment.canInstall = AppUpdateInstaller::configuredEd25519PublicKey().has_value();
    environment.downloadPage = UpdateCheckManager::downloadPageURL();
    s.coordinator = std::make_unique<AppAutoUpdaterCoordinator>(std::move(environment));

    auto& check = UpdateCheckManager::shared().environment();
    check.presentDecision = [](const UpdateCheckOutcome& outcome, std::function<void(UpdateAlertDecision)> answer) {
        presentUpdateAlert(outcome, [outcome, answer](std::optional<std::size_t> pressed) { answer(updateAlertDecision(outcome, pressed)); });
    };
    check.present = [](const UpdateCheckOutcome& outcome, std::function<void(bool)> answer) {
        presentUpdateAlert(outcome, [answer](std::optional<std::size_t> pressed) { answer(pressed == std::size_t(0)); });
    };
    check.open = openURL;
    AppAutoUpdaterCoordinator* coordinator = s.coordinator.get();
    // A build without the release-signing key cannot verify a release: Update Now then opens the
    // window, which says so and offers the download page.
    check.install = [coordinator](const RemoteVersionPayload& release, const std::string& url,
                                  std::function<void(AppUpdateInstallOutcome)> done) { coordinator->presentAndInstall(release, url, std::move(done)); };
    check.focusUpdater = [coordinator] {
        if (auto* window = coordinator->windowController()) window->present();
    };
    check.cancelInstall = [coordinator] { coordinator->cancelInstall(); };
    if (hooks.stateChanged) {
        s.stateToken = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(UpdateCheckManager::stateDidChangeNotification), std::nullopt,
            [changed = hooks.stateChanged](const platform::Notification&) { platform::MainLoop::shared().post(changed); });
    }
    if (RuntimeStorage::isTestProcess()) return;
    // What an interrupted helper left, once per launch, off the main thread: a verified newer tree
    // whose swap never happened is handed to a new helper (this start ends in the new version);
    // the rest of its leftovers in the temporary folder and beside the install tree go. The
    // staging folders go first, before a hand-over ends this program.
    platform::GlobalPool::userInitiated().async([root = settings.installRoot, settings] {
        std::error_code error;
        const auto temporary = std::filesystem::temp_directory_path(error);
        if (!error) AppUpdateInstaller::purgeStaleStagingDirectories(temporary);
        if (const auto pending = AppUpdateInstaller::interruptedUpdateTree(root, settings.publicKey)) {
            const auto env = AppUpdateInstallerEnvironment::live(settings);
            const auto target = env.resolveTarget();
            if (const auto* path = std::get_if<std::filesystem::path>(&target)) {
                FenroLog::info("Updater", "finishing the update an interrupted helper left: " + pending->filename().string());
                std::filesystem::path staging;
                try {
                    staging = env.makeStagingDirectory();
                    env.launchHelperAndTerminate(*pending, *path, staging);
                } catch (const std::exception& error) {
                    FenroLog::error("Updater", std::string("could not finish the interrupted update: ") + error.what());
                    if (!staging.empty()) env.removeItem(staging);
                }
            }
        }
        AppUpdateInstaller::purgeStaleRecoveryBackups(root);
    });
    s.timer = std::make_unique<QTimer>();
    s.timer->setInterval(static_cast<int>(UpdateCheckManager::scheduleSeconds * 1000));
    QObject::connect(s.timer.get(), &QTimer::timeout, [] { UpdateCheckManager::shared().checkForUpdates(false); });
    s.timer->start();
    platform::MainLoop::shared().post([] { UpdateCheckManager::shared().checkForUpdates(false); });
}

void checkNow() { UpdateCheckManager::shared().checkForUpdates(true); }

bool isBusy() { return UpdateCheckManager::shared().isBusy(); }

bool isUpdating() { return UpdateCheckManager::shared().isUpdating(); }

void stop() {
    auto& s = services();
    if (s.timer) s.timer->stop();
    if (s.coordinator) {
        UpdateCheckManager::shared().cancelCurrentCheck();
        // An install cut short by the quit removes its temporary folder before the process
        // ends, rather than leaving it to the next start's purge.
        if (!s.coordinator->cancelInstallAndWait(quitWaitSeconds)) {
            FenroLog::warning("Updater", "the cancelled install had not ended when the program quit; the next start removes what it left");
        }
    }
    if (s.stateToken.id) platform::NotificationCenter::defaultCenter().removeObserver(s.stateToken);
    s.stateToken = {};
}

} // namespace morvane::app::UpdateServices
