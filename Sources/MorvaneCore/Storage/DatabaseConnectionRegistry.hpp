#pragma once

#include <filesystem>
#include <functional>

namespace morvane {

// The stores that keep a connection of their own to the configuration database open. Before the
// configuration manager moves a damaged file aside it asks each of them, in their fixed order, to
// let go of that file: a store whose file it is closes its connection, drops what it has cached or
// not yet written, and opens a fresh file on its next operation.
class DatabaseConnectionRegistry {
public:
    // The order in which the stores let go.
    enum class Rank { gestureUsage = 0, clickCoach = 1, behaviorJournal = 2, shortcutLearning = 3 };
    // Answers false once the store is gone (it holds the store weakly); the entry is then dropped.
    using Release = std::function<bool(const std::filesystem::path& databaseFile)>;

    // A store registers once, at its creation. Thread-safe.
    static void registerStore(Rank rank, Release release);
    // Calls every registered store, in rank order (registration order within a rank), outside the
    // registry's lock. Thread-safe.
    static void releaseConnections(const std::filesystem::path& databaseFile);

    DatabaseConnectionRegistry() = delete;
};

} // namespace morvane
