#include "MorvaneApp/AppState/Update/AppAutoUpdaterCoordinator.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/UpdateSigningKey.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace morvane::app {
namespace {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;
using OutcomeKind = AppUpdateInstallOutcome::Kind;

struct RecordingWindow : UpdateProgressView {
    std::vector<std::string>* log;
    explicit RecordingWindow(std::vector<std::string>* l) : log(l) {}
    void apply(const AppUpdateInstallStage& stage) override { log->push_back("apply " + std::to_string(int(stage.kind))); }
    void showManualDownloadOpenFailed() override { log->push_back("openFailed"); }
    void present() override { log->push_back("present"); }
    void closeProgrammatically() override {
        log->push_back("close");
        // Kept until the loop runs again: the callback that closed the window may still run.
        auto kept = std::make_shared<std::array<std::function<void()>, 4>>(
            std::array<std::function<void()>, 4>{std::move(onCancel), std::move(onRetry), std::move(onManualDownload), std::move(onDismiss)});
        onCancel = onRetry = onManualDownload = onDismiss = nullptr;
        platform::MainLoop::shared().post([kept] {});
    }
};

// Attempts fail with the errors queued in `failures`, then succeed; a download waits while
// `holdDownload` is set, until cancelled.
struct CoordinatorFixture {
    testing::UpdateSigningKey key;
    std::vector<std::string> log;
    std::vector<Kind> failures;
    std::atomic<bool> holdDownload{false};
    int windows = 0, opens = 0;
    bool openSucceeds = false;
    std::vector<std::thread> workers;
    std::unique_ptr<AppAutoUpdaterCoordinator> coordinator;
    std::optional<AppUpdateInstallOutcome> result;

    CoordinatorFixture() {
        AppAutoUpdaterCoordinator::Environment env;
        env.makeWindow = [this](const std::string& version) {
            ++windows;
            log.push_back("window " + version);
            return std::make_unique<RecordingWindow>(&log);
        };
        env.runInBackground = [this](std::function<void()> work) { workers.emplace_back(std::move(work)); };
        env.installerEnvironment = [this] {
            AppUpdateInstallerEnvironment e;
            e.manifestPublicKey = [this] { return std::optional(key.publicKeyBase64()); };
            e.allowedDownloadHosts = {"download.fenro.app"};
            e.resolveTarget = [] { return std::variant<fs::path, AppUpdateInstallError>(fs::path("/tmp/none")); };
            e.makeStagingDirectory = [] { return fs::temp_directory_path(); };
            e.isPrimaryArchitecture = [] { return true; };
            e.removeItem = [](const fs::path&) {};
            e.downloadResumable = [this](const AppUpdateDownloadRequest&, const fs::path&, const AppUpdateProgress&, const AppUpdateCancelFlag& cancel) {
                while (holdDownload && !cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (cancel->load()) throw AppUpdateCancelled();
                if (!failures.empty()) {
                    const Kind kind = failures.front();
                    failures.erase(failures.begin());
                    throw AppUpdateInstallFailure(kind);
                }
                throw AppUpdateInstallFailure(Kind::networkFailed);
            };
            e.openManualDownload = [this](const std::string&) {
                ++opens;
                return openSucceeds;
            };
            return e;
        };
        coordinator = std::make_unique<AppAutoUpdaterCoordinator>(env);
    }
    ~CoordinatorFixture() {
        holdDownload = false;
        for (auto& worker : workers)
            if (worker.joinable()) worker.join();
    }
    void start() {
        RemoteVersionPayload release;
        release.version = "2.0.0";
        release.downloadUrl = "https://download.fenro.app/Fenro.tar.gz";
        release.signatureVersion = "ed25519-manifest-v1";
        release.signature = key.sign(AppUpdateInstaller::canonicalManifestPayload(release));
        coordinator->presentAndInstall(release, release.downloadUrl, [this](AppUpdateInstallOutcome o) { result = o; });
    }
    void waitForFailureScreen() {
        platform::MainLoop::shared().runUntil([&] { return coordinator->isAwaitingDecision(); }, 5);
    }
    bool press(std::function<void()> UpdateProgressView::*callback) {
        auto* window = coordinator->windowController();
        if (!window || !(window->*callback)) return false;
        (window->*callback)();
        return true;
    }
};

TEST(AutoUpdaterCoordinatorTests, RetriesUseOneWindowAndCloseEndsWithTheError) {
    CoordinatorFixture f;
    f.failures = {Kind::networkFailed, Kind::integrityCheckFailed};
    f.start();
    f.waitForFailureScreen();
    ASSERT_TRUE(f.press(&UpdateProgressView::onRetry));
    platform::MainLoop::shared().runUntil([&] { return f.coordinator->isAwaitingDecision() && f.coordinator->currentStage().error.kind == Kind::integrityCheckFailed; }, 5);
    EXPECT_EQ(f.windows, 1);
    ASSERT_TRUE(f.press(&UpdateProgressView::onDismiss));
    ASSERT_TRUE(f.result);
    EXPECT_EQ(*f.result, AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::integrityCheckFailed)));
    EXPECT_EQ(f.log.back(), "close");
    EXPECT_EQ(f.coordinator->windowController(), nullptr);
}

TEST(AutoUpdaterCoordinatorTests, ManualDownloadThatCannotOpenIsNotTriedTwice) {
    CoordinatorFixture f;
    f.start();
    f.waitForFailureScreen();
    ASSERT_TRUE(f.press(&UpdateProgressView::onManualDownload));
    EXPECT_EQ(f.log.back(), "openFailed");
    EXPECT_FALSE(f.result);
    ASSERT_TRUE(f.press(&UpdateProgressView::onManualDownload));
    EXPECT_EQ(f.opens, 1);
    ASSERT_TRUE(f.result);
    EXPECT_EQ(f.result->kind, OutcomeKind::failed);
}

TEST(AutoUpdaterCoordinatorTests, CancelDuringDownloadAndOnTheFailureScreen) {
    {
        CoordinatorFixture f;
        f.holdDownload = true;
        f.start();
        platform::MainLoop::shared().runUntil([&] { return f.coordinator->currentStage().kind == AppUpdateInstallStage::Kind::downloading; }, 5);
        ASSERT_TRUE(f.press(&UpdateProgressView::onCancel)); // the close button while downloading acts the same
        platform::MainLoop::shared().runUntil([&] { return f.result.has_value(); }, 5);
        ASSERT_TRUE(f.result);
        EXPECT_EQ(f.result->kind, OutcomeKind::cancelled);
        EXPECT_EQ(f.log.back(), "close");
    }
    {
        CoordinatorFixture f;
        f.start();
        f.waitForFailureScreen();
        f.coordinator->cancelInstall();
        ASSERT_TRUE(f.result);
        EXPECT_EQ(*f.result, AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::networkFailed)));
    }
}

} // namespace
} // namespace morvane::app
