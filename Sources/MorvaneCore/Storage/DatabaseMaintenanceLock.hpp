#pragma once

#include <filesystem>
#include <memory>
#include <shared_mutex>

namespace morvane {

// A process-wide reader/writer lock per database file. Every connection to a file is opened and
// used under the shared side; moving the file aside (quarantine and rebuild) holds the exclusive
// side, so no store of this process can reopen the damaged file halfway through the move.
class DatabaseMaintenanceLock {
public:
    // The lock of `databasePath` (compared in normalised absolute form); it lives to process end.
    static std::shared_mutex& forDatabase(const std::filesystem::path& databasePath);

    DatabaseMaintenanceLock() = delete;
};

} // namespace morvane
