/*
 * Passes focus requests to a recovery coordinator and keeps the application history fed on the
 * way. scheduleFocusNext notes the front and the excluded application before it schedules, while a
 * floating check schedules alone. Starting and stopping act on the coordinator's service, beside
 * which a separate observation can run with its own start and stop. isFocusFloating and
 * findTopmostValidWindow answer directly, without scheduling anything.
 */
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

AutoWindowFocusManager& AutoWindowFocusManager::shared() {
    // Allocated and never deleted, so the destructor does not run for it at exit and references or
    // queued blocks that point to it stay valid.
    static auto* manager = new AutoWindowFocusManager(FocusRecoveryEnvironment::live());
    return *manager;
}

// io_ is declared before coordinator_ and so is initialised first: it takes its copy before the
// original is moved into the coordinator. Swapping the members would copy from a moved-from value.
AutoWindowFocusManager::AutoWindowFocusManager(FocusRecoveryEnvironment io)
    : io_(io), coordinator_(FocusRecoveryCoordinator::create(std::move(io))) {}

AutoWindowFocusManager::~AutoWindowFocusManager() {
    if (mruObservation_) mruObservation_->stop();
    coordinator_->service().stop();
}

void AutoWindowFocusManager::scheduleFocusNext(std::optional<std::uint32_t> excludingWindowId,
                                               std::optional<platform::ProcessID> excludingPid, const std::vector<double>& delays) {
    if (!RuntimeStorage::isTestProcess()) {
        auto& history = AppSwitchHistory::shared();
        // The front application is read live on the main thread, from the cache off it, and by a
        // posted block when the cache is not filled yet, so the caller does not wait for the main
        // thread.
        if (platform::MainLoop::isMainThread()) {
            const auto services = platform::services();
            if (const auto front = services->workspace ? services->workspace->frontmostApplication() : std::nullopt)
                history.recordActive(front->pid, false);
        } else if (auto& cache = MainThreadUISnapshotCache::shared(); cache.hasInitializedSnapshot()) {
            if (const auto front = cache.snapshotFrontPID(); front > 0) history.recordActive(front, false);
        } else {
            platform::MainLoop::shared().post([&history] {
                const auto services = platform::services();
                if (const auto front = services->workspace ? services->workspace->frontmostApplication() : std::nullopt)
                    history.recordActive(front->pid, false);
            });
        }
        // Entered after the front application, so when both are recorded at once the excluded
        // process stands first in the history. The true flag lets an accessory application in
        // without the owner and parent checks.
        if (excludingPid && *excludingPid > 0) history.recordActive(*excludingPid, true);
    }
    // The first argument separates the two kinds of request: true here, false for a floating
    // check, which has no exclusions.
    coordinator_->schedule(true, excludingWindowId, excludingPid, delays);
}

void AutoWindowFocusManager::scheduleCheckFloatingFocus(const std::vector<double>& delays) {
    coordinator_->schedule(false, std::nullopt, std::nullopt, delays);
}

void AutoWindowFocusManager::cancelPendingRecovery() { coordinator_->cancel(); }

bool AutoWindowFocusManager::isRunning() const { return coordinator_->service().isRunning(); }

namespace {
// One slot for the setter and the getter, with no lock, so both belong on the main thread. It is
// never destroyed, which keeps it usable during exit.
std::function<std::set<std::uint32_t>()>& holdingNoFocus() {
    static auto* windows = new std::function<std::set<std::uint32_t>()>;
    return *windows;
}
} // namespace

void AutoWindowFocusManager::setWindowsHoldingNoFocus(std::function<std::set<std::uint32_t>()> windows) {
    holdingNoFocus() = std::move(windows);
}

std::set<std::uint32_t> AutoWindowFocusManager::windowsHoldingNoFocus() {
    const auto& windows = holdingNoFocus();
    // Calling an empty std::function would throw, so an unset provider counts as no windows.
    return windows ? windows() : std::set<std::uint32_t>{};
}

void AutoWindowFocusManager::startAutoFocusRecovery() {
    stopMRUObservation();
    AppSwitchHistory::shared().startObserving();
    coordinator_->service().start();
}

// Leaves mruObservation_ running; stopMRUObservation ends that one.
void AutoWindowFocusManager::stop() { coordinator_->service().stop(); }

void AutoWindowFocusManager::startMRUObservation() {
    if (mruObservation_) return;
    // The callback ignores its events, so this observation starts no recovery through it.
    mruObservation_ = FocusNativeObservation::create([](FocusRecoveryEvent) {});
    mruObservation_->start();
}

void AutoWindowFocusManager::stopMRUObservation() {
    if (!mruObservation_) return;
    mruObservation_->stop();
    mruObservation_.reset();
}

bool AutoWindowFocusManager::isFocusFloating() const {
    // Off the main thread false means that the question was not answered, not that a window has
    // focus; isFocusFloatingAsync is the way to ask from there.
    if (!platform::MainLoop::isMainThread()) return false;
    const auto context = io_.context();
    return context.front && context.presence == WindowPresence::empty;
}

void AutoWindowFocusManager::isFocusFloatingAsync(std::function<void(bool)> completion) const {
    // The block holds a plain this, so the manager must live until it has run.
    deliverOnMain([this, completion = std::move(completion)] { completion(isFocusFloating()); });
}

std::optional<std::pair<platform::ProcessID, std::uint32_t>> AutoWindowFocusManager::findTopmostValidWindow(
    std::optional<std::uint32_t> excludingWindowId, std::optional<platform::ProcessID> excludingPid) const {
    std::set<std::uint32_t> windows;
    if (excludingWindowId) windows.insert(*excludingWindowId);
    std::set<platform::ProcessID> pids;
    if (excludingPid) pids.insert(*excludingPid);
    // The last argument is a moment on the monotonic clock, not a duration: at 200.0 the search is
    // given 201.5.
    const auto target = FocusCandidateEnvironment::liveSearch(windows, pids, [] { return true; }, monotonicNowSeconds() + 1.5);
    if (!target) return std::nullopt;
    return std::make_pair(target->process.pid, target->window);
}

} // namespace morvane
