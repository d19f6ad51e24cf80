#pragma once

#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace morvane {

// The last full menu read from each application, kept in the settings database (table
// app_menu_snapshot_cache, one row per host application) so its commands can be listed while it
// is not running. Every statement runs on the store's own queue over its own connection; every
// value is bound as a parameter. Rows older than the retention are pruned on each save and never
// returned.
class AppMenuSnapshotStore final : public std::enable_shared_from_this<AppMenuSnapshotStore> {
public:
    static constexpr std::size_t maxEntriesPerApp = 800;
    static constexpr int defaultRetentionDays = 90;

    // The settings database of the data folder, 90 days.
    static AppMenuSnapshotStore& shared();

    static std::shared_ptr<AppMenuSnapshotStore> create(std::filesystem::path databaseURL, int retentionDays = defaultRetentionDays);
    ~AppMenuSnapshotStore();

    // `now` is wall-clock seconds (it sets the retention cut-off); the row keeps the catalog's own
    // capture time. True only when the row was written.
    bool saveSnapshot(const AppMenuFullCatalog& catalog, double now);
    void saveSnapshotAsync(const AppMenuFullCatalog& catalog, double now);
    std::optional<AppMenuFullCatalog> loadSnapshot(std::string_view bundleId, double now);
    bool deleteSnapshot(std::string_view bundleId);
    bool clearAll();
    // Closes the connection when `location` is this store's file; the next operation reopens it.
    void resetConnectionIfMatching(const std::filesystem::path& location);

    // The row key: the lower-cased canonical host identifier of the trimmed identifier.
    static std::string rowKey(std::string_view bundleId);
    const std::filesystem::path& databaseURL() const { return databaseURL_; }
    int retentionDays() const { return retentionDays_; }

private:
    AppMenuSnapshotStore(std::filesystem::path databaseURL, int retentionDays);
    bool openIfNeeded();
    void close();
    void prune(double now);
    bool save(const AppMenuFullCatalog& catalog, double now);

    std::filesystem::path databaseURL_;
    int retentionDays_;
    platform::SerialQueue queue_;
    sqlite3* db_ = nullptr; // only touched on queue_
};

} // namespace morvane
