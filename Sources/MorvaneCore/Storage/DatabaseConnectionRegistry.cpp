#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace morvane {
namespace {

struct Entry {
    DatabaseConnectionRegistry::Rank rank;
    DatabaseConnectionRegistry::Release release;
};

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Entry>& entries() {
    static auto* list = new std::vector<Entry>(); // lives to process end, like the stores
    return *list;
}

} // namespace

void DatabaseConnectionRegistry::registerStore(Rank rank, Release release) {
    std::scoped_lock guard(registryMutex());
    auto& list = entries();
    auto at = std::upper_bound(list.begin(), list.end(), rank, [](Rank r, const Entry& e) { return r < e.rank; });
    list.insert(at, Entry{rank, std::move(release)});
}

void DatabaseConnectionRegistry::releaseConnections(const std::filesystem::path& databaseFile) {
    std::vector<Entry> snapshot;
    {
        std::scoped_lock guard(registryMutex());
        snapshot = entries();
    }
    bool anyGone = false;
    for (const auto& entry : snapshot) anyGone = !entry.release(databaseFile) || anyGone;
    if (!anyGone) return;
    // Drop the entries of stores that no longer exist (asking again is harmless: a live one only
    // compares paths when handed an empty one).
    std::scoped_lock guard(registryMutex());
    std::erase_if(entries(), [](const Entry& entry) { return !entry.release({}); });
}

} // namespace morvane
