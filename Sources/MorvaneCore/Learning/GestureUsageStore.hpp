#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace morvane {

// How often each gesture rule ran, per rule and local day (`gesture_usage_daily`), and how many
// strokes ran a rule or matched none per day (`gesture_attempt_daily`), in the configuration
// database file on a connection of its own. Rows older than the retention period go.
//
// Recording never waits for the disk: a use is appended to a short list under a lock and written
// by the store's queue (all uses waiting at that moment in one transaction). Reads are answered
// from an in-memory copy of the table; on the main thread they never wait for it to load (an
// empty answer while it loads in the background). In a test process everything runs at once on
// the calling thread's behalf, so tests read what they just recorded.
//
// Thread-safe. No operation may be called from the store's own queue.
class GestureUsageStore {
public:
    static constexpr int defaultRetentionDays = 365;
    static constexpr int pruneWriteInterval = 50;
    static constexpr int busyTimeoutMilliseconds = 5000;
    // Posted after each recorded use, on the store's queue: object the rule's UUID text, or
    // nothing for a stroke that matched no rule.
    static constexpr const char* didChangeNotification = "FenroGestureUsageDidChange";

    // The store of "settings.sqlite3" in the configuration folder; it starts loading at once.
    static GestureUsageStore& shared();

    explicit GestureUsageStore(std::filesystem::path databaseURL, int retentionDays = defaultRetentionDays);
    ~GestureUsageStore(); // writes what is still waiting
    GestureUsageStore(const GestureUsageStore&) = delete;
    GestureUsageStore& operator=(const GestureUsageStore&) = delete;

    // Asked on the store's queue just before the write; false drops the record (a consent lease
    // that lapsed after the call).
    using StillAllowed = std::function<bool()>;
    // One use of a rule at `at` (seconds since 1970); a negative duration counts as 0.
    void recordSuccess(const UUID& ruleID, bool assisted, double duration, double at, StillAllowed stillAllowed = nullptr);
    // One stroke that matched no rule.
    void recordUnrecognized(double at, StillAllowed stillAllowed = nullptr);
    // Waits until every use recorded before the call is written (or its write failed).
    void flush();

    // Totals per requested rule over the `recentDays` local days ending today (at least 1);
    // rules without a use in the window are absent.
    std::unordered_map<UUID, GestureUsageSummary> summaries(const std::vector<UUID>& ruleIDs, int recentDays, double now);
    // All rules' uses per day over the window, oldest first, days without use included as zeros.
    std::vector<GestureUsageDay> dailyTotals(int recentDays, double now);

    void pruneExpiredRecords(double now);
    // Deletes the rows of every rule not in `keep` (those older than the window of
    // `olderThanDays` only, when at least 1); the number of rows deleted.
    int pruneOrphanedRules(const std::set<UUID>& keep, int olderThanDays, double now);
    // When `databaseFile` is this store's file: closes the connection, drops the cache and what
    // is not written yet; the next operation opens a fresh file.
    void resetConnectionIfMatching(const std::filesystem::path& databaseFile);

    const std::filesystem::path& databaseURL() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace morvane
