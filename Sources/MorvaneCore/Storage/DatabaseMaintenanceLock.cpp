#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"

#include <map>
#include <mutex>
#include <string>

namespace morvane {

std::shared_mutex& DatabaseMaintenanceLock::forDatabase(const std::filesystem::path& databasePath) {
    // Never destroyed: the stores' worker threads may still hold a lock while the process exits.
    static auto* registryMutex = new std::mutex;
    static auto* locks = new std::map<std::string, std::unique_ptr<std::shared_mutex>>;
    std::error_code error;
    std::filesystem::path key = std::filesystem::absolute(databasePath, error);
    if (error) key = databasePath;
    const std::string name = key.lexically_normal().string();
    std::scoped_lock guard(*registryMutex);
    auto& slot = (*locks)[name];
    if (!slot) slot = std::make_unique<std::shared_mutex>();
    return *slot;
}

} // namespace morvane
