/*
 * Hands out and replaces whole configuration copies under one lock; the shared instance is never
 * deleted, so it outlives static destructors.
 */
#include "MorvaneCore/Configuration/ConfigManager.hpp"

namespace morvane {

ConfigManager& ConfigManager::shared() {
    static auto* instance = new ConfigManager();
    return *instance;
}

AppConfig ConfigManager::config() const {
    std::lock_guard guard(snapshotLock_);
    return config_;
}

void ConfigManager::setConfig(AppConfig config) {
    std::lock_guard guard(snapshotLock_);
    config_ = std::move(config);
}

} // namespace morvane
