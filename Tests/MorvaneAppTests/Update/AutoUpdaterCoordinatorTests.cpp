/*
 * Drives the update coordinator through failed, retried, cancelled and interrupted installs, using
 * a recording window, real worker threads and the real main loop. The fixture supplies an
 * environment whose callbacks read and write its own fields, so a test sets those fields before
 * start(). It then runs the main loop until the expected stage or result appears, presses a window
 * callback and checks the log, the counters and the outcome. No attempt gets past the download, so
 * nothing is ever installed.
 */
#include "MorvaneApp/AppState/Update/AppAutoUpdaterCoordinator.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Support/UpdateSigningKey.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace morvane::app {
namespace {

namespace fs = std::filesystem;
using Kind = AppUpdateInstallError::Kind;
using OutcomeKind = AppUpdateInstallOutcome::Kind;

// Writes each call as a line into a log owned by the fixture. The coordinator owns the window, so
// the log has to outlive the coordinator.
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
        // A moved-from std::function has no guaranteed state, so the callbacks are cleared
        // explicitly. The posted task has an empty body; it exists only to hold the last reference
        // to the moved callbacks.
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
    // Atomic because the test thread changes it while a download worker polls it.
    std::atomic<bool> holdDownload{false};
    // A download that looks at the cancel only this often (a slow read of the network).
    std::chrono::milliseconds cancelPoll{5};
    // When set: each attempt's own temporary folder, made and removed for real.
    fs::path stagingRoot;
    int windows = 0, opens = 0;
    bool openSucceeds = false;
    std::vector<std::thread> workers;
    // Declared after the log and the other fields its callbacks use, so it is destroyed before
    // them.
    std::unique_ptr<AppAutoUpdaterCoordinator> coordinator;
    // Stays empty until the coordinator reports the end of the install, which lets tests tell a
    // waiting failure screen from a finished one.
    std::optional<AppUpdateInstallOutcome> result;

    CoordinatorFixture() {
        AppAutoUpdaterCoordinator::Environment env;
        env.makeWindow = [this](const std::string& version) {
            ++windows;
            log.push_back("window " + version);
            return std::make_unique<RecordingWindow>(&log);
        };
        // Every background job gets its own thread, so a retry adds another one; all are kept for
        // the destructor to join.
        env.runInBackground = [this](std::function<void()> work) { workers.emplace_back(std::move(work)); };
        env.installerEnvironment = [this] {
            AppUpdateInstallerEnvironment e;
            // The public half of the key that start() signs with, so the manifest signature
            // verifies. The host allowed below likewise matches the download address used there.
            e.manifestPublicKey = [this] { return std::optional(key.publicKeyBase64()); };
            e.allowedDownloadHosts = {"download.fenro.app"};
            e.resolveTarget = [] { return std::variant<fs::path, AppUpdateInstallError>(fs::path("/tmp/none")); };
            e.makeStagingDirectory = [this] {
                // Without a staging root, the system's temporary folder itself is handed out,
                // which removeItem must therefore never delete.
                if (stagingRoot.empty()) return fs::temp_directory_path();
                fs::create_directories(stagingRoot / "attempt");
                return stagingRoot / "attempt";
            };
            e.isPrimaryArchitecture = [] { return true; };
            e.removeItem = [this](const fs::path& path) {
                std::error_code ignored;
                // Only direct children of the staging root are removed: root/attempt qualifies,
                // while the system's temporary folder does not. With no root set, nothing is
                // deleted.
                if (!stagingRoot.empty() && path.parent_path() == stagingRoot) fs::remove_all(path, ignored);
            };
            e.downloadResumable = [this](const AppUpdateDownloadRequest&, const fs::path&, const AppUpdateProgress&, const AppUpdateCancelFlag& cancel) {
                while (holdDownload && !cancel->load()) std::this_thread::sleep_for(cancelPoll);
                // Checked before the queue, so a cancelled download ends as cancelled and does not
                // use up a queued failure.
                if (cancel->load()) throw AppUpdateCancelled();
                if (!failures.empty()) {
                    const Kind kind = failures.front();
                    failures.erase(failures.begin());
                    throw AppUpdateInstallFailure(kind);
                }
                // An empty queue still ends in networkFailed, which is what tests that queue
                // nothing rely on.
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
        // The hold is released before joining, because a worker still waiting in the download loop
        // would otherwise never finish. Joining here, in the destructor body, also means that
        // workers end while all fields are still alive.
        holdDownload = false;
        for (auto& worker : workers)
            if (worker.joinable()) worker.join();
    }
    void start() {
        RemoteVersionPayload release;
        release.version = "2.0.0";
        release.downloadUrl = "https://download.fenro.app/Fenro.tar.gz";
        release.signatureVersion = "ed25519-manifest-v1";
        // Signed last, because the signature covers the payload built from the fields set above.
        release.signature = key.sign(AppUpdateInstaller::canonicalManifestPayload(release));
        coordinator->presentAndInstall(release, release.downloadUrl, [this](AppUpdateInstallOutcome o) { result = o; });
    }
    void waitForFailureScreen() {
        platform::MainLoop::shared().runUntil([&] { return coordinator->isAwaitingDecision(); }, 5);
    }
    // Takes a pointer to the callback member, so one helper serves every button. It returns false
    // when the window is gone or the callback is unset, which makes a press after closing visible
    // to the test.
    bool press(std::function<void()> UpdateProgressView::*callback) {
        auto* window = coordinator->windowController();
        if (!window || !(window->*callback)) return false;
        (window->*callback)();
        return true;
    }
};

TEST(AutoUpdaterCoordinatorTests, RetriesUseOneWindowAndCloseEndsWithTheError) {
    CoordinatorFixture f;
    // The first attempt takes networkFailed and the retry takes integrityCheckFailed.
    f.failures = {Kind::networkFailed, Kind::integrityCheckFailed};
    f.start();
    f.waitForFailureScreen();
    ASSERT_TRUE(f.press(&UpdateProgressView::onRetry));
    // Waiting for the error kind as well tells the second failure screen from the first one.
    platform::MainLoop::shared().runUntil([&] { return f.coordinator->isAwaitingDecision() && f.coordinator->currentStage().error.kind == Kind::integrityCheckFailed; }, 5);
    EXPECT_EQ(f.windows, 1);
    ASSERT_TRUE(f.press(&UpdateProgressView::onDismiss));
    ASSERT_TRUE(f.result);
    // Dismissing reports the latest error, not the one that started the retries.
    EXPECT_EQ(*f.result, AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::integrityCheckFailed)));
    EXPECT_EQ(f.log.back(), "close");
    EXPECT_EQ(f.coordinator->windowController(), nullptr);
}

TEST(AutoUpdaterCoordinatorTests, ManualDownloadThatCannotOpenIsNotTriedTwice) {
    CoordinatorFixture f;
    f.start();
    f.waitForFailureScreen();
    ASSERT_TRUE(f.press(&UpdateProgressView::onManualDownload));
    // openSucceeds is false by default, so the first press shows the message and leaves the
    // install undecided.
    EXPECT_EQ(f.log.back(), "openFailed");
    EXPECT_FALSE(f.result);
    ASSERT_TRUE(f.press(&UpdateProgressView::onManualDownload));
    // The second press ends the install as failed without calling the opener again, so the count
    // stays at 1.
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
        // The result arrives only after the worker has noticed the flag and stopped, so the loop
        // must run. On the failure screen below no worker is busy and the result is there as soon
        // as the call returns.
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
        // Cancelling on the failure screen keeps the error: the outcome is failed with
        // networkFailed, not cancelled.
        EXPECT_EQ(*f.result, AppUpdateInstallOutcome::failed(AppUpdateInstallError::of(Kind::networkFailed)));
    }
}

// The program's quit cancels a running install and returns only once the install has removed
// its temporary folder, even when the download notices the cancel late; a quit with the failure
// screen up, or with nothing running, returns at once.
TEST(AutoUpdaterCoordinatorTests, AQuitDuringAnInstallLeavesNoTemporaryFolderBehind) {
    // The process id keeps test runs at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("fenro-quit-install-" + std::to_string(::getpid()));
    fs::remove_all(root);
    {
        CoordinatorFixture f;
        f.stagingRoot = root;
        f.holdDownload = true;
        // The worker may sleep up to 300 ms before it sees the cancel, so a quit that did not wait
        // would find the folder still there.
        f.cancelPoll = std::chrono::milliseconds(300);
        f.start();
        // The folder on disk shows that the attempt has really begun; quitting earlier would prove
        // nothing about its removal.
        platform::MainLoop::shared().runUntil([&] { return fs::exists(root / "attempt"); }, 5);
        ASSERT_TRUE(fs::exists(root / "attempt"));
        EXPECT_TRUE(f.coordinator->cancelInstallAndWait(3));
        EXPECT_FALSE(fs::exists(root / "attempt")) << "left to the next start";
    }
    {
        CoordinatorFixture f;
        f.start();
        f.waitForFailureScreen();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(f.coordinator->cancelInstallAndWait(3));
        // The bound is far below the wait limit, so a call that sat out its limit would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
        ASSERT_TRUE(f.result);
        EXPECT_EQ(f.result->kind, OutcomeKind::failed);
    }
    {
        CoordinatorFixture f;
        // Nothing was started, so there is no window and no worker, and the call still reports
        // success.
        EXPECT_TRUE(f.coordinator->cancelInstallAndWait(3));
    }
    fs::remove_all(root);
}

} // namespace
} // namespace morvane::app
