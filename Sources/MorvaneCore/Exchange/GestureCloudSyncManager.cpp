#include "MorvaneCore/Exchange/GestureCloudSyncManager.hpp"

#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace morvane {

namespace {

using Env = CloudConfigurationEnvironment;

bool cancelledBy(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

CloudSyncResult<CloudSyncReceipt> writeSyncFile(const Env& env, const AppConfig& config) {
    const std::string device = env.deviceName();
    const double now = std::floor(env.now());
    const CloudSyncEnvelope envelope{1, device, now, now, ConfigurationTransfer::portable(config)};
    auto bytes = envelope.encode();
    if (!bytes) return std::unexpected(ConfigTransferError::invalidConfiguration(bytes.error().codingPath));
    if (bytes->size() > GestureCloudSyncManager::maximumPayloadBytes) return std::unexpected(CloudSyncError::payloadTooLarge);
    auto inspection = env.writeCoordinated(*bytes);
    if (!inspection) return std::unexpected(inspection.error());
    return CloudSyncReceipt{device, now, inspection->resolvedUploadState(), 1, inspection->uploadingErrorDescription};
}

struct WaitedState {
    CloudItemDownloadState state;
    bool waited = false;
};

CloudSyncResult<WaitedState> waitForDownload(const Env& env, const std::atomic<bool>* cancel) {
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    auto state = env.inspectDownloadState();
    if (!state) return std::unexpected(state.error());
    if (!state->isNotDownloaded()) return WaitedState{*state, false};
    if (auto triggered = env.triggerDownload(); !triggered) return std::unexpected(triggered.error());
    const double timeout = std::isfinite(env.downloadTimeoutSeconds) && env.downloadTimeoutSeconds > 0 ? env.downloadTimeoutSeconds : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    const auto interval = std::chrono::nanoseconds(std::max<std::uint64_t>(env.downloadPollIntervalNanoseconds, 1'000'000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
        // Slept in slices, so a cancellation ends the wait promptly.
        const auto wake = std::chrono::steady_clock::now() + interval;
        while (std::chrono::steady_clock::now() < wake) {
            if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(wake - std::chrono::steady_clock::now(), std::chrono::milliseconds(10)));
        }
        state = env.inspectDownloadState();
        if (!state) return std::unexpected(state.error());
        if (!state->isNotDownloaded()) return WaitedState{*state, true};
    }
    return std::unexpected(CloudSyncError::downloadingFromCloud);
}

// The blocking forms never wait: a file that has not arrived is asked for, and the caller told to retry.
CloudSyncResult<void> presentWithoutWaiting(const Env& env) {
    if (auto ready = env.preflightContainer(); !ready) return std::unexpected(ready.error());
    auto state = env.inspectDownloadState();
    if (!state) return std::unexpected(state.error());
    if (state->isNotDownloaded()) {
        if (auto triggered = env.triggerDownload(); !triggered) return std::unexpected(triggered.error());
        return std::unexpected(CloudSyncError::downloadingFromCloud);
    }
    return {};
}

template <typename Result>
std::shared_ptr<GestureCloudSyncManager::Task> runInBackground(std::function<Result(const std::atomic<bool>*)> work,
                                                               std::function<void(Result)> completion) {
    auto task = std::make_shared<GestureCloudSyncManager::Task>();
    if (task->isCancelled()) return task;
    platform::GlobalPool::userInitiated().async([flag = task->flag(), work = std::move(work), completion = std::move(completion)]() mutable {
        Result result = flag->load() ? Result(std::unexpected(CloudSyncFailure::cancelled())) : work(flag.get());
        platform::MainLoop::shared().post([completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
    });
    return task;
}

} // namespace

GestureCloudSyncManager& GestureCloudSyncManager::shared() {
    static GestureCloudSyncManager* manager = new GestureCloudSyncManager(CloudConfigurationEnvironment::live());
    return *manager;
}

CloudSyncResult<void> GestureCloudSyncManager::push(const AppConfig& config) const {
    if (auto ready = presentWithoutWaiting(environment_); !ready) return std::unexpected(ready.error());
    auto receipt = writeSyncFile(environment_, config);
    if (!receipt) return std::unexpected(receipt.error());
    return {};
}

CloudSyncResult<std::optional<AppConfig>> GestureCloudSyncManager::pull() const {
    if (auto ready = presentWithoutWaiting(environment_); !ready) return std::unexpected(ready.error());
    auto outcome = environment_.readCoordinatedWithConflicts();
    if (!outcome) return std::unexpected(outcome.error());
    if (!outcome->data) return std::optional<AppConfig>();
    auto decoded = decodeCloudPayload(*outcome->data);
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional<AppConfig>(std::move(decoded->first));
}

CloudSyncResult<CloudSyncReceipt> GestureCloudSyncManager::runPush(const Env& env, const AppConfig& config, const std::atomic<bool>* cancel) {
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    if (auto ready = env.preflightContainer(); !ready) return std::unexpected(ready.error());
    if (auto waited = waitForDownload(env, cancel); !waited) return std::unexpected(waited.error());
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    return writeSyncFile(env, config);
}

CloudSyncResult<std::optional<CloudSyncPullResult>> GestureCloudSyncManager::runPull(const Env& env, const std::atomic<bool>* cancel) {
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    if (auto ready = env.preflightContainer(); !ready) return std::unexpected(ready.error());
    if (auto waited = waitForDownload(env, cancel); !waited) return std::unexpected(waited.error());
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    auto outcome = env.readCoordinatedWithConflicts();
    if (!outcome) return std::unexpected(outcome.error());
    if (!outcome->data) return std::optional<CloudSyncPullResult>();
    auto decoded = decodeCloudPayload(*outcome->data);
    if (!decoded) return std::unexpected(decoded.error());
    return std::optional<CloudSyncPullResult>(CloudSyncPullResult{std::move(decoded->first), decoded->second, outcome->resolvedConflictCount,
                                                                  outcome->backupURLs, std::move(outcome->losingVersions),
                                                                  std::move(outcome->ignoredCopies), std::move(outcome->backups)});
}

CloudSyncResult<std::optional<CloudRemoteSnapshotSummary>> GestureCloudSyncManager::runInspect(const Env& env, const std::atomic<bool>* cancel) {
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    if (auto ready = env.preflightContainer(); !ready) return std::unexpected(ready.error());
    auto waited = waitForDownload(env, cancel);
    if (!waited) return std::unexpected(waited.error());
    if (!waited->state.isDownloaded()) return std::optional<CloudRemoteSnapshotSummary>();
    if (cancelledBy(cancel)) return std::unexpected(CloudSyncFailure::cancelled());
    auto outcome = env.readCoordinatedWithConflicts();
    if (!outcome) return std::unexpected(outcome.error());
    if (!outcome->data || outcome->data->empty()) return std::optional<CloudRemoteSnapshotSummary>();
    CloudRemoteSnapshotSummary summary;
    summary.wasEvictedPlaceholder = waited->waited;
    auto decoded = decodeCloudPayload(*outcome->data);
    if (!decoded) return std::optional<CloudRemoteSnapshotSummary>(summary);
    if (decoded->second) {
        summary.deviceName = decoded->second->deviceName;
        summary.syncedAt = decoded->second->syncedAt;
    }
    summary.profileCount = static_cast<int>(decoded->first.profiles.size());
    for (const auto& profile : decoded->first.profiles) summary.ruleCount += static_cast<int>(profile.rules.size());
    summary.isReadableConfig = true;
    return std::optional<CloudRemoteSnapshotSummary>(summary);
}

std::shared_ptr<GestureCloudSyncManager::Task> GestureCloudSyncManager::pushAsync(AppConfig config,
                                                                                  std::function<void(CloudSyncResult<CloudSyncReceipt>)> completion) const {
    return runInBackground<CloudSyncResult<CloudSyncReceipt>>(
        [env = environment_, config = std::move(config)](const std::atomic<bool>* cancel) { return runPush(env, config, cancel); },
        std::move(completion));
}

std::shared_ptr<GestureCloudSyncManager::Task> GestureCloudSyncManager::pullAsync(
    std::function<void(CloudSyncResult<std::optional<CloudSyncPullResult>>)> completion) const {
    return runInBackground<CloudSyncResult<std::optional<CloudSyncPullResult>>>(
        [env = environment_](const std::atomic<bool>* cancel) { return runPull(env, cancel); }, std::move(completion));
}

std::shared_ptr<GestureCloudSyncManager::Task> GestureCloudSyncManager::inspectRemoteForOverwriteAsync(
    std::function<void(CloudSyncResult<std::optional<CloudRemoteSnapshotSummary>>)> completion) const {
    return runInBackground<CloudSyncResult<std::optional<CloudRemoteSnapshotSummary>>>(
        [env = environment_](const std::atomic<bool>* cancel) { return runInspect(env, cancel); }, std::move(completion));
}

std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> GestureCloudSyncManager::candidate(const AppConfig& pulled,
                                                                                                      const AppConfig& current) {
    return ConfigurationTransfer::candidate(ConfigurationTransfer::Input::replacement(pulled), current);
}

} // namespace morvane
