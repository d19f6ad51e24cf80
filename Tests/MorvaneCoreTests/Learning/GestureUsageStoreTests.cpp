// The usage counts of gesture rules: rows per rule and local day, the summaries read from the
// cache, expiry, orphan pruning and the reset before a damaged file is moved away.
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Learning/LocalDay.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::localTime;
using testing::sqliteInteger;
using testing::sqliteQuery;

// Exercises GestureUsageStore on a real SQLite file and compares two views of it: the totals the
// store answers from its cache, and the rows that SQL finds through a separate connection. The
// tests pass their own times in, so the day a use falls on does not depend on the wall clock. Rows
// are keyed by local midnight, so the fixture pins the process to Berlin before a test body turns
// wall-clock times into seconds.
class GestureUsageStoreTest : public ::testing::Test {
protected:
    // The Fenro folder does not exist yet, so the store has to make it before it can open the
    // file.
    fs::path database = testing::freshDirectory("usage") / "Fenro" / "settings.sqlite3";
    testing::TimeZoneScope zone{"Europe/Berlin"};
    UUID rule = UUID::random();
    UUID other = UUID::random();

    // An empty result comes back as no value, which is not equal to 0, so a check against 0 also
    // proves that a row was there.
    std::optional<long long> count(const std::string& sql) { return sqliteInteger(database, sql); }
};

TEST_F(GestureUsageStoreTest, UsesOfADayShareOneRowAndTheSummaryAddsThemUp) {
    std::vector<platform::Notification> posted;
    // The handler appends to a local vector by reference, so it is removed again before that
    // vector goes out of scope.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        GestureUsageStore::didChangeNotification, std::nullopt, [&](const platform::Notification& n) { posted.push_back(n); });
    const double morning = localTime(2026, 6, 10, 9);
    {
        GestureUsageStore store(database);
        store.recordSuccess(rule, false, 0.4, morning);
        store.recordSuccess(rule, true, 0.6, morning + 3600);
        // Written after a later use, so the last-used time has to be the greatest time given,
        // morning + 3600, and not that of the newest write.
        store.recordSuccess(rule, false, -2, morning + 60); // counts as 0 seconds
        store.recordUnrecognized(morning + 120);

        const auto summaries = store.summaries({rule, other}, 1, morning + 7200);
        ASSERT_EQ(summaries.size(), 1u) << "a rule without uses has no entry, not a zero one";
        const auto& summary = summaries.at(rule);
        EXPECT_EQ(summary.successCount, 3);
        EXPECT_EQ(summary.assistedCount, 1);
        // 0.4 + 0.6, plus 0 for the negative duration.
        EXPECT_DOUBLE_EQ(summary.totalDuration, 1.0);
        EXPECT_DOUBLE_EQ(summary.lastUsedAt, morning + 3600);
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    // The store is closed by now, so these rows are what it left in the file.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily"), 1);
    EXPECT_EQ(count("SELECT success_count FROM gesture_usage_daily"), 3);
    EXPECT_EQ(count("SELECT assisted_count FROM gesture_usage_daily"), 1);
    EXPECT_EQ(sqliteQuery(database, "SELECT last_used_at = " + std::to_string(morning + 3600) + " FROM gesture_usage_daily"), "1");
    // A success counts in two tables: on the row of its rule and, as a recognised stroke, on the
    // row of the day's attempts.
    EXPECT_EQ(count("SELECT recognized_count FROM gesture_attempt_daily"), 3);
    EXPECT_EQ(count("SELECT unrecognized_count FROM gesture_attempt_daily"), 1);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].object, platform::NotificationObject(rule.uuidString()));
    EXPECT_EQ(posted[3].object, platform::NotificationObject{}) << "an unrecognised stroke has no rule";

    // A new store reads the same totals back from the file.
    GestureUsageStore reopened(database);
    // The time given lies before the last use at morning + 3600, yet all three uses count, because
    // the window is cut by whole days.
    EXPECT_EQ(reopened.summaries({rule}, 30, morning).at(rule).successCount, 3);
}

TEST_F(GestureUsageStoreTest, FamiliarMeansFiveUnhelpedUsesAndAtMostAQuarterHelped) {
    struct Case {
        std::int64_t uses, assisted;
        bool familiar;
    };
    // Both conditions are hit on their edges: 5 uses with 1 helped leave 4 unhelped, too few; 8
    // with 2 are exactly a quarter; 8 with 3 leave the needed 5, but 3/8 is more than a quarter.
    for (const Case& c : {Case{5, 0, true}, Case{5, 1, false}, Case{8, 2, true}, Case{8, 3, false}, Case{0, 0, false}}) {
        GestureUsageSummary summary{rule, c.uses, c.assisted, 2.0 * static_cast<double>(c.uses), 0};
        EXPECT_EQ(summary.isFamiliar(), c.familiar) << c.uses << " uses, " << c.assisted << " assisted";
        EXPECT_EQ(summary.unassistedCount(), c.uses - c.assisted);
        // Without uses the average is 0 and not the result of a division by zero.
        EXPECT_DOUBLE_EQ(summary.averageDuration(), c.uses > 0 ? 2.0 : 0.0);
    }
}

TEST_F(GestureUsageStoreTest, LocalMidnightSplitsDaysAndWindowsCountCalendarDaysAcrossADaylightSavingChange) {
    // Clocks in Berlin go forward at 02:00 on 29 March 2026: that day has 23 hours.
    const double beforeMidnight = localTime(2026, 3, 28, 23, 59, 59);
    // Two seconds after the use before it, yet on a row of its own.
    const double afterMidnight = localTime(2026, 3, 29, 0, 0, 1);
    const double afterTheChange = localTime(2026, 3, 30, 8);
    GestureUsageStore store(database);
    store.recordSuccess(rule, false, 1, beforeMidnight);
    store.recordSuccess(rule, false, 1, afterMidnight);
    store.recordSuccess(rule, false, 1, afterTheChange);

    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily"), 3) << "one row per local day";
    const double day29 = localTime(2026, 3, 29, 0);
    const double day30 = localTime(2026, 3, 30, 0);
    EXPECT_DOUBLE_EQ(day30 - day29, 23 * 3600.0);
    EXPECT_DOUBLE_EQ(LocalDay::startOfDay(afterMidnight), day29);
    // Day arithmetic has to follow the calendar: 86400 seconds back from midnight on the 30th is
    // 23:00 on the 28th, which would pull a third day into the window.
    EXPECT_DOUBLE_EQ(LocalDay::windowStart(afterTheChange, 2), day29);
    EXPECT_DOUBLE_EQ(LocalDay::addingDays(day29, 1), day30);

    // Today only, then today and yesterday (the short day), then all three.
    EXPECT_EQ(store.summaries({rule}, 1, afterTheChange).at(rule).successCount, 1);
    EXPECT_EQ(store.summaries({rule}, 0, afterTheChange).at(rule).successCount, 1) << "0 days is today";
    EXPECT_EQ(store.summaries({rule}, 2, afterTheChange).at(rule).successCount, 2);
    EXPECT_EQ(store.summaries({rule}, 3, afterTheChange).at(rule).successCount, 3);

    // Days come oldest first, and a day without a row is filled in with zeros, as the 27th is
    // here.
    const auto days = store.dailyTotals(4, afterTheChange);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0], (GestureUsageDay{localTime(2026, 3, 27, 0), 0, 0}));
    EXPECT_EQ(days[1], (GestureUsageDay{localTime(2026, 3, 28, 0), 1, 0}));
    EXPECT_EQ(days[2], (GestureUsageDay{day29, 1, 0}));
    EXPECT_EQ(days[3], (GestureUsageDay{day30, 1, 0}));

    // The day key follows the zone in force at the call: the same instant is another day in Tokyo.
    const double berlinKey = LocalDay::startOfDay(beforeMidnight);
    // The inner scope puts Berlin back when the test ends. 23:59:59 in Berlin is 07:59:59 on the
    // 29th in Tokyo.
    testing::TimeZoneScope tokyo("Asia/Tokyo");
    EXPECT_NE(LocalDay::startOfDay(beforeMidnight), berlinKey);
    EXPECT_DOUBLE_EQ(LocalDay::startOfDay(beforeMidnight), localTime(2026, 3, 29, 0));
}

TEST_F(GestureUsageStoreTest, RetentionKeepsTheWindowAndTheFiftiethWritePrunes) {
    const double today = localTime(2026, 11, 1, 12); // the autumn change was a week before
    // Seven days ending on 1 November begin on 26 October, so the row of that midnight is the edge
    // case that has to stay.
    GestureUsageStore store(database, 7);
    store.recordSuccess(rule, false, 1, localTime(2026, 10, 20, 12)); // outside 7 days
    store.recordSuccess(rule, false, 1, localTime(2026, 10, 26, 0, 0, 0)); // the oldest day kept
    store.recordUnrecognized(localTime(2026, 10, 20, 13));
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily"), 2);

    // Two successes and one unrecognised stroke came before, so these bring the count of writes to
    // 49; both kinds of write count.
    for (int i = 0; i < 46; ++i) store.recordSuccess(other, false, 0.1, today);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily"), 3) << "49 writes: nothing pruned yet";
    store.recordSuccess(other, false, 0.1, today); // the fiftieth
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily WHERE rule_id = '" + rule.uuidString() + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_attempt_daily WHERE day_start < " +
                    std::to_string(static_cast<long long>(localTime(2026, 10, 26, 0)))),
              0);
    EXPECT_EQ(store.summaries({rule}, 365, today).at(rule).successCount, 1) << "the cache lost the old day too";

    GestureUsageStore shortest(database, 0); // behaves as 1 day
    // With one day kept, the row of 26 October goes and today's row of the other rule is what
    // remains.
    shortest.pruneExpiredRecords(today);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily"), 1);
    EXPECT_TRUE(shortest.summaries({rule}, 30, today).empty());
}

TEST_F(GestureUsageStoreTest, OrphanPruningDeletesRowsOfRulesNoLongerKept) {
    const double today = localTime(2026, 5, 20, 12);
    GestureUsageStore store(database);
    store.recordSuccess(rule, false, 1, today);
    store.recordSuccess(other, false, 1, today);
    store.recordSuccess(other, false, 1, localTime(2026, 3, 1, 12));
    // Inserted behind the store's back, since its own interface takes a UUID and could not write
    // such a rule id.
    ASSERT_TRUE(testing::sqliteExecute(database, "INSERT INTO gesture_usage_daily (rule_id, day_start, last_used_at) "
                                                 "VALUES ('not-a-uuid', 0, 0);"));

    // The 30 days are a grace period: the other rule is not in the kept set, but its row of today
    // is recent enough to stay, while the one from 80 days earlier goes.
    EXPECT_EQ(store.pruneOrphanedRules({rule}, 30, today), 2) << "the old row of `other` and the broken row";
    EXPECT_EQ(store.summaries({other}, 365, today).at(other).successCount, 1);
    // Without a grace period today's row goes as well, and the cached totals go with it.
    EXPECT_EQ(store.pruneOrphanedRules({rule}, 0, today), 1);
    EXPECT_TRUE(store.summaries({other}, 365, today).empty());
    EXPECT_EQ(store.pruneOrphanedRules({rule}, 0, today), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gesture_usage_daily"), 1);
}

TEST_F(GestureUsageStoreTest, AResetForItsOwnFileDropsTheCacheAndTheNextWriteReloadsFromTheFile) {
    const double today = localTime(2026, 5, 20, 12);
    GestureUsageStore store(database);
    store.recordSuccess(rule, false, 1, today);
    // The file now says 10 while the cache still says 1, so the totals below show which of the two
    // was read.
    ASSERT_TRUE(testing::sqliteExecute(database, "UPDATE gesture_usage_daily SET success_count = 10;"));

    store.resetConnectionIfMatching(database.parent_path() / "elsewhere.sqlite3");
    EXPECT_EQ(store.summaries({rule}, 1, today).at(rule).successCount, 1) << "another file: nothing changes";

    // The same file spelled with dots: the match has to see through the spelling of a path.
    store.resetConnectionIfMatching(database.parent_path() / "." / ".." / "Fenro" / "settings.sqlite3");
    store.recordSuccess(rule, false, 1, today);
    // 10 from the file plus the new use; a cache that had survived would answer 2.
    EXPECT_EQ(store.summaries({rule}, 1, today).at(rule).successCount, 11);
}

TEST_F(GestureUsageStoreTest, ARecordWhoseConsentLapsedBeforeTheWriteIsDropped) {
    const double today = localTime(2026, 5, 20, 12);
    GestureUsageStore store(database);
    store.recordSuccess(rule, false, 1, today, [] { return false; });
    store.recordUnrecognized(today, [] { return false; });
    store.recordSuccess(rule, false, 1, today, [] { return true; });
    EXPECT_EQ(store.summaries({rule}, 1, today).at(rule).successCount, 1);
    // The accepted success made the day's attempt row, so 0 is a stored count here and not a
    // missing row.
    EXPECT_EQ(count("SELECT unrecognized_count FROM gesture_attempt_daily"), 0);
}

} // namespace
} // namespace morvane
