#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace morvane {

// Pushes the configuration to the sync store and pulls it back. Keeps no state: every contact
// with the store goes through the environment. Applying a pulled configuration is the caller's
// business, through candidate() and the configuration manager, like any import.
class GestureCloudSyncManager {
public:
    static constexpr std::size_t maximumPayloadBytes = 8'000'000;

    // Cancels a running asynchronous operation (its completion then reports the cancellation).
    class Task {
    public:
        void cancel() { cancelled_->store(true); }
        bool isCancelled() const { return cancelled_->load(); }
        const std::shared_ptr<std::atomic<bool>>& flag() const { return cancelled_; }

    private:
        std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    };

    explicit GestureCloudSyncManager(CloudConfigurationEnvironment environment) : environment_(std::move(environment)) {}
    // Over the live sync folder.
    static GestureCloudSyncManager& shared();
    const CloudConfigurationEnvironment& environment() const { return environment_; }

    // Blocking; never waits for a file that has not arrived (downloadingFromCloud instead).
    CloudSyncResult<void> push(const AppConfig& config) const;
    CloudSyncResult<std::optional<AppConfig>> pull() const;

    // On the user-initiated pool, waiting up to the environment's time-out for the file; the
    // completion runs once, on the main loop.
    std::shared_ptr<Task> pushAsync(AppConfig config, std::function<void(CloudSyncResult<CloudSyncReceipt>)> completion) const;
    std::shared_ptr<Task> pullAsync(std::function<void(CloudSyncResult<std::optional<CloudSyncPullResult>>)> completion) const;
    std::shared_ptr<Task> inspectRemoteForOverwriteAsync(
        std::function<void(CloudSyncResult<std::optional<CloudRemoteSnapshotSummary>>)> completion) const;

    // The bodies of the asynchronous forms, run on the calling thread.
    static CloudSyncResult<CloudSyncReceipt> runPush(const CloudConfigurationEnvironment& env, const AppConfig& config,
                                                     const std::atomic<bool>* cancel = nullptr);
    static CloudSyncResult<std::optional<CloudSyncPullResult>> runPull(const CloudConfigurationEnvironment& env,
                                                                       const std::atomic<bool>* cancel = nullptr);
    static CloudSyncResult<std::optional<CloudRemoteSnapshotSummary>> runInspect(const CloudConfigurationEnvironment& env,
                                                                                 const std::atomic<bool>* cancel = nullptr);

    // What committing a pulled configuration would install: the import's candidate (this
    // machine's secrets kept, no consent carried, the same checks).
    static std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> candidate(const AppConfig& pulled, const AppConfig& current);

private:
    CloudConfigurationEnvironment environment_;
};

} // namespace morvane
