#pragma once

#include "MorvaneCore/Learning/BehaviorBrief.hpp"
#include "MorvaneCore/Learning/BehaviorEvent.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvane {

// The local, anonymised journal of how strokes turn out (`behavior_events` in the configuration
// database file, on a connection of its own). It keeps at most 2,000 events and none older than
// 90 days, pruning after every 50th successful write. Writes are queued and never wait for the
// disk; reads and `clear` wait for the journal's queue. Thread-safe; the waiting operations must
// not be called from the journal's own queue.
class BehaviorJournal {
public:
    static constexpr std::int64_t maxEvents = 2000;
    static constexpr std::int64_t retentionDays = 90;
    static constexpr std::int64_t pruneInterval = 50;
    static constexpr int busyTimeoutMilliseconds = 5000;

    static BehaviorJournal& shared();

    explicit BehaviorJournal(std::filesystem::path databaseURL);
    ~BehaviorJournal();
    BehaviorJournal(const BehaviorJournal&) = delete;
    BehaviorJournal& operator=(const BehaviorJournal&) = delete;

    // Queues the write with no consent check (the journal's own tests and tools).
    void record(const BehaviorEvent& event);
    // Queues the write; it happens only if the lease is still current when the queue reaches it.
    void record(const BehaviorEvent& event, const RuntimePrivacy::RecordingLease& lease, std::shared_ptr<const RuntimePrivacy> privacy);
    // The newest `limit` events of the last `recentDays` days (at least 1), oldest first; a
    // negative limit gives every event of the window. Empty on any failure.
    std::vector<BehaviorEvent> recentEvents(int recentDays, double now, int limit);
    // The brief of the newest 500 events of the last `recentDays` days.
    BehaviorBrief compileBrief(const std::set<std::string>& occupiedPatterns, double now, int recentDays);
    bool clear();
    // Lets every outstanding recording lease lapse at once (so queued writes under them drop),
    // then deletes every event on the queue; the completion runs on a utility pool thread.
    void clearAsync(const std::shared_ptr<RuntimePrivacy>& privacy, std::function<void(bool)> completion);
    // Waits until every write queued before the call has run.
    void drain();
    void resetConnectionIfMatching(const std::filesystem::path& databaseFile);

    const std::filesystem::path& databaseURL() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

// The consent-checked front door of the journal.
namespace BehaviorLearning {
// Nothing without a lease, or with one that is no longer current; otherwise the journal writes
// the event after checking the lease once more on its queue.
void record(const BehaviorEvent& event, const std::optional<RuntimePrivacy::RecordingLease>& lease,
            std::shared_ptr<const RuntimePrivacy> privacy, BehaviorJournal& journal);
} // namespace BehaviorLearning

} // namespace morvane
