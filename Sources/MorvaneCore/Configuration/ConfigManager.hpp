#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <mutex>

namespace morvane {

// The process-wide holder of the current configuration. Readers on any thread copy it under a
// short snapshot lock; reading never fails.
class ConfigManager {
public:
    static ConfigManager& shared();

    AppConfig config() const;
    // Replaces the current configuration (the store commits through here).
    void setConfig(AppConfig config);

private:
    mutable std::mutex snapshotLock_;
    AppConfig config_;
};

} // namespace morvane
