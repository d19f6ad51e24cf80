/*
 * Shows a progress window for one accepted update and feeds it from an installer that normally
 * runs on a worker. State lives in a shared Presentation that the main thread changes; the worker
 * gets copies plus a weak reference and posts its stages and outcome back through the main loop. A
 * failed attempt parks the presentation in awaitingDecision until a window callback retries, opens
 * a download address or dismisses. The caller's done callback is taken out before it runs, so each
 * presentation answers at most once.
 */
#include "MorvaneApp/AppState/Update/AppAutoUpdaterCoordinator.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace morvane::app {

namespace {
enum class FailureDecision { retry, manualDownload, dismiss };
}

// While an attempt runs, activeCancel is set and awaitingDecision is false; on the failure screen
// it is the other way round. Code that moves between the two must keep both in step, since
// cancelInstall reads them to choose between raising the flag and ending at once.
struct AppAutoUpdaterCoordinator::Presentation {
    RemoteVersionPayload release;
    std::string downloadURL;
    std::unique_ptr<UpdateProgressView> window;
    std::shared_ptr<AppUpdateInstaller> installer;
    AppUpdateCancelFlag activeCancel;
    bool awaitingDecision = false;
    bool openFailed = false;
    AppUpdateInstallError lastError;
    AppUpdateInstallStage currentStage;
    std::function<void(AppUpdateInstallOutcome)> done;
    // How many attempts are still inside the installer (on their worker), told to a quit that
    // waits for a cancelled one to have cleaned up.
    struct Running {
        std::mutex mutex;
        std::condition_variable ended;
        int attempts = 0;
    };
    // Shared with the worker rather than reached through the presentation, so an attempt that
    // outlives its presentation can still lower the count and notify.
    std::shared_ptr<Running> running = std::make_shared<Running>();
    // Set when the presentation has ended: late reports of its install are dropped.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
};

namespace {

const AppUpdateInstallStage idleStage = AppUpdateInstallStage::of(AppUpdateInstallStage::Kind::idle);

// Declared ahead because the retry branch in presentAndInstall calls it before its body appears.
void startAttempt(const std::shared_ptr<AppAutoUpdaterCoordinator::Presentation>& p,
                  const AppAutoUpdaterCoordinator::Environment& environment);

// Ends the presentation. It stays referenced (ended) until the next one replaces it, so a
// window callback that ends it is never destroyed while it runs.
void finish(const std::shared_ptr<AppAutoUpdaterCoordinator::Presentation>& p, AppUpdateInstallOutcome outcome) {
    *p->ended = true;
    p->activeCancel.reset();
    p->awaitingDecision = false;
    if (p->currentStage.kind != AppUpdateInstallStage::Kind::relaunching && p->window) p->window->closeProgrammatically();
    // The callback is moved out before the call, so a second ending finds it empty and stays
    // silent.
    if (auto done = std::exchange(p->done, nullptr)) done(outcome);
}

} // namespace

AppAutoUpdaterCoordinator::AppAutoUpdaterCoordinator(Environment environment) : environment_(std::move(environment)) {}

AppAutoUpdaterCoordinator::~AppAutoUpdaterCoordinator() { *alive_ = false; }

UpdateProgressView* AppAutoUpdaterCoordinator::windowController() const {
    if (!presentation_) return nullptr;
    // An ended presentation is still held here, so its window must be hidden from callers
    // explicitly; a relaunching one still counts as showing.
    if (*presentation_->ended && presentation_->currentStage.kind != AppUpdateInstallStage::Kind::relaunching) return nullptr;
    return presentation_->window.get();
}

const AppUpdateInstallStage& AppAutoUpdaterCoordinator::currentStage() const { return presentation_ ? presentation_->currentStage : idleStage; }

bool AppAutoUpdaterCoordinator::isAwaitingDecision() const { return presentation_ && presentation_->awaitingDecision; }

void AppAutoUpdaterCoordinator::presentAndInstall(const RemoteVersionPayload& release, const std::string& downloadURL,
                                                  std::function<void(AppUpdateInstallOutcome)> done) {
    auto p = std::make_shared<Presentation>();
    p->release = release;
    p->downloadURL = downloadURL;
    p->done = std::move(done);
    p->currentStage = idleStage;
    p->window = environment_.makeWindow(release.version);
    presentation_ = p;
    // The window's callbacks hold the presentation weakly: it owns the window, which owns the
    // callbacks, so a strong reference would form a cycle that never frees.
    std::weak_ptr<Presentation> weak = p;
    auto decide = [this, weak, alive = std::weak_ptr<bool>(alive_)](FailureDecision decision) {
        auto p = weak.lock();
        // alive expires with the coordinator, so it is tested before anything reaches through
        // this. The awaitingDecision test drops a second press, such as Retry twice in a row,
        // which would otherwise start two attempts.
        if (!p || alive.expired() || !p->awaitingDecision) return;
        p->awaitingDecision = false;
        switch (decision) {
            case FailureDecision::retry:
                p->openFailed = false;
                startAttempt(p, environment_);
                return;
            case FailureDecision::dismiss: finish(p, AppUpdateInstallOutcome::failed(p->lastError)); return;
            case FailureDecision::manualDownload: {
                // The page is chosen only when this build cannot install and a page is configured;
                // with canInstall false and an empty downloadPage the archive address is still
                // used.
                const std::string& address =
                    !environment_.canInstall && !environment_.downloadPage.empty() ? environment_.downloadPage : p->downloadURL;
                // The first press tries to open the address. If that fails, openFailed is set, the
                // window says so and the decision stays open; a second press then skips opening
                // and ends with lastError. Retry clears openFailed, so a later failure gets a
                // fresh try.
                const bool opened = !p->openFailed && p->installer->environment().openManualDownload &&
                                    p->installer->environment().openManualDownload(address);
                if (opened || p->openFailed) {
                    finish(p, AppUpdateInstallOutcome::failed(p->lastError));
                    return;
                }
                p->openFailed = true;
                p->window->showManualDownloadOpenFailed();
                p->awaitingDecision = true;
                return;
            }
        }
    };
    p->window->onCancel = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) cancelInstall();
    };
    p->window->onDismiss = [this, weak, decide, alive = std::weak_ptr<bool>(alive_)] {
        auto p = weak.lock();
        if (!p || alive.expired()) return;
        // Closing the window on the failure screen answers with the stored failure; during an
        // attempt it only asks the installer to stop.
        if (p->awaitingDecision) {
            decide(FailureDecision::dismiss);
        } else {
            cancelInstall();
        }
    };
    p->window->onRetry = [decide] { decide(FailureDecision::retry); };
    p->window->onManualDownload = [decide] { decide(FailureDecision::manualDownload); };
    p->window->present();
    p->installer = std::make_shared<AppUpdateInstaller>(environment_.installerEnvironment());
    startAttempt(p, environment_);
}

namespace {

void startAttempt(const std::shared_ptr<AppAutoUpdaterCoordinator::Presentation>& p, const AppAutoUpdaterCoordinator::Environment& environment) {
    if (!environment.canInstall) {
        p->lastError = AppUpdateInstallError::of(AppUpdateInstallError::Kind::selfUpdateUnavailable);
        p->currentStage = AppUpdateInstallStage::failed(p->lastError);
        if (p->window) p->window->apply(p->currentStage);
        p->awaitingDecision = true;
        return;
    }
    // The window keeps the failure screen until the new attempt's first stage arrives.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Each attempt gets its own flag, which also serves as its identity: the outcome handler
    // compares it with activeCancel to recognise a report from an attempt that is no longer
    // current.
    p->activeCancel = cancel;
    std::weak_ptr<AppAutoUpdaterCoordinator::Presentation> weak = p;
    auto ended = p->ended;
    // Reports reach the window on the main thread; the installer waits for each but the
    // download's progress, so they arrive in order.
    auto onStage = [weak, ended, cancel](const AppUpdateInstallStage& stage) {
        // The stage is captured by value because a progress report may be shown after the
        // installer has moved on from the one it passed.
        auto show = [weak, ended, stage] {
            auto p = weak.lock();
            if (!p || *ended) return;
            p->currentStage = stage;
            if (p->window) p->window->apply(stage);
        };
        // A downloading stage with no fraction and 0 bytes is the start of the download and is
        // waited for; one with 4096 bytes, or with a fraction of 0.0, is progress and is merely
        // posted.
        const bool isProgress = stage.kind == AppUpdateInstallStage::Kind::downloading && (stage.progress || stage.receivedBytes > 0);
        // Waiting here on the main thread would block the very loop that has to run show, so the
        // stage is shown directly.
        if (platform::MainLoop::isMainThread()) return show();
        if (isProgress) return platform::MainLoop::shared().post(show);
        // Waited for, so the stages arrive in order, but not once the attempt is cancelled: a
        // quit then holds the main thread while it waits for this attempt to end.
        auto shown = std::make_shared<std::promise<void>>();
        auto future = shown->get_future();
        platform::MainLoop::shared().post([show, shown] {
            show();
            shown->set_value();
        });
        // The promise is shared with the posted call, so leaving this loop early on a cancel does
        // not destroy what set_value later touches.
        while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (cancel->load()) return;
        }
    };
    auto installer = p->installer;
    auto release = p->release;
    auto url = p->downloadURL;
    auto running = p->running;
    {
        std::lock_guard lock(running->mutex);
        // Counted before the work is handed over, so a quit also waits for an attempt still queued
        // for a worker.
        ++running->attempts;
    }
    auto attempt = [installer, release, url, onStage, cancel, weak, ended, running] {
        const auto outcome = installer->install(release, url, onStage, cancel);
        {
            // The count drops on the worker, before the outcome is posted: cancelInstallAndWait
            // blocks the main loop and could not see a change made there.
            std::lock_guard lock(running->mutex);
            --running->attempts;
        }
        running->ended.notify_all();
        platform::MainLoop::shared().post([weak, ended, outcome, cancel] {
            auto p = weak.lock();
            if (!p || *ended || p->activeCancel != cancel) return;
            p->activeCancel.reset();
            if (outcome.kind == AppUpdateInstallOutcome::Kind::failed) {
                p->lastError = outcome.error;
                p->currentStage = AppUpdateInstallStage::failed(outcome.error);
                if (p->window) p->window->apply(p->currentStage);
                p->awaitingDecision = true;
                return;
            }
            // launchedRelaunch or cancelled: the presentation ends; while relaunching its window
            // stays up until the new version replaces this process.
            *ended = true;
            if (p->currentStage.kind != AppUpdateInstallStage::Kind::relaunching && p->window) p->window->closeProgrammatically();
            if (auto done = std::exchange(p->done, nullptr)) done(outcome);
        });
    };
    if (environment.runInBackground) {
        environment.runInBackground(attempt);
    } else {
        // Without a background runner the install blocks the caller and its stages are shown
        // inline, yet the outcome is still posted and handled on a later turn of the loop.
        attempt();
    }
}

} // namespace

void AppAutoUpdaterCoordinator::cancelInstall() {
    // The local copy keeps this presentation alive if done starts a new one and replaces
    // presentation_.
    auto p = presentation_;
    if (!p) return;
    if (p->currentStage.kind == AppUpdateInstallStage::Kind::relaunching) return;
    // A running attempt is only flagged; the presentation ends when its outcome arrives on the
    // main loop.
    if (p->activeCancel) p->activeCancel->store(true);
    if (p->awaitingDecision) {
        p->awaitingDecision = false;
        finish(p, AppUpdateInstallOutcome::failed(p->lastError));
    }
}

bool AppAutoUpdaterCoordinator::cancelInstallAndWait(double seconds) {
    auto p = presentation_;
    cancelInstall();
    if (!p || p->currentStage.kind == AppUpdateInstallStage::Kind::relaunching) return true;
    std::unique_lock lock(p->running->mutex);
    // The predicate is tested before sleeping, so with no attempt running this returns true at
    // once, even if the notification came earlier.
    return p->running->ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return p->running->attempts == 0; });
}

} // namespace morvane::app
