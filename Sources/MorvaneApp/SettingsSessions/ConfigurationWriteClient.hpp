#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"
#include "MorvaneCore/Storage/AICredentialUpdate.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreCommit.hpp"

#include <functional>

namespace morvane {
class ConfigManager;
namespace platform {
class SerialQueue;
}
} // namespace morvane

namespace morvane::app {

// Takes the interface's configuration writes off the main thread: each operation runs one call of
// the manager on the process's one serial configuration-write queue and hands the answer, as the
// manager gave it, to the main loop, where the completion runs exactly once (also while a modal
// dialog runs the loop). It compares, merges and retries nothing itself. A write cannot be
// withdrawn once submitted, so the manager must outlive every write submitted for it (the shared
// manager lives to process end).
class ConfigurationWriteClient final {
public:
    explicit ConfigurationWriteClient(ConfigManager& manager) : manager_(&manager) {}

    ConfigManager& manager() const { return *manager_; }

    // `manager.commitConfiguration(candidate, ifUnchanged: expected)`.
    void compareAndSaveLater(const AppConfig& expected, const AppConfig& candidate,
                             std::function<void(ConfigurationStoreCommit)> completion) const;
    // `manager.commitAIConfiguration(candidate, ifUnchanged: expected, credential)`.
    void saveAILater(const AIConfig& expected, const AIConfig& candidate, const AICredentialUpdate& credential,
                     std::function<void(AIConfigurationCommit)> completion) const;
    // `manager.reloadFromStore()`: whether the stored configuration was read.
    void reloadLater(std::function<void(bool)> completion) const;

    // The queue every client shares: built on first use, living to process end.
    static platform::SerialQueue& writeQueue();

private:
    ConfigManager* manager_;
};

} // namespace morvane::app
