// The shortcut learning store: the batch of observed presses and its flush rules on virtual
// time, hand-recorded shortcuts, retention, the aggregates, feedback, clearing and restore.
#include "MorvaneCore/Learning/LocalDay.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::localTime;
using testing::sqliteInteger;
using testing::sqliteQuery;

// Drives ShortcutLearningStore on a real SQLite file while its flush timer runs on a virtual
// clock. Presses go in through enqueueObservedCommand, gather in a batch on the store's queue, and
// reach the tables by the timer, by a batch of 32 keys or by an explicit flush; SQL on a separate
// connection then shows what was written. Calls that return a value from the queue, such as
// currentDroppedSampleCount, wait for the work before them, so the tests use them as a barrier
// before moving the clock or reading the file. A command takes its title from the last element of
// its path, which therefore must not be empty.
AppMenuCommand command(std::string app, std::vector<std::string> path, std::uint16_t key, std::uint32_t mask = 1) {
    const std::string title = path.back();
    return AppMenuCommand::make(app, "Editor", "1.0", path, title, {key, mask}, std::nullopt, true, "us");
}

// Shared by the tests: a database path in a fresh directory, a fixed local day, two ready commands
// and a counter of the store's change notifications.
class ShortcutLearningStoreTest : public testing::VirtualTimeTest {
protected:
    // The base class sets up the virtual clock and the loop, so it goes first.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        clock().setWall(today); // a timed flush keeps the window ending at the wall clock's day
        token = platform::NotificationCenter::defaultCenter().addObserver(ShortcutLearningStore::didChangeNotification, std::nullopt,
                                                                           [this](const platform::Notification&) { ++notifications; });
    }
    // The handler holds a pointer to this fixture, so it is removed before the fixture is
    // destroyed.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        VirtualTimeTest::TearDown();
    }
    std::optional<long long> count(const std::string& sql) { return sqliteInteger(database, sql); }
    // Waits (in real time) until the query answers `expected`.
    bool eventually(const std::string& sql, long long expected) {
        // 500 tries of 10 ms, so about five seconds before it gives up. The store's queue runs on
        // a real thread that the virtual clock does not drive, hence the real sleep.
        for (int i = 0; i < 500; ++i) {
            if (count(sql) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Declared before `today`, whose initializer reads the process's zone; the other way round the
    // day would be computed in the zone of the machine.
    testing::TimeZoneScope zone{"Europe/Berlin"};
    fs::path database = testing::freshDirectory("learning") / "Fenro" / "settings.sqlite3";
    platform::NotificationCenter::Token token;
    int notifications = 0;
    double today = localTime(2026, 10, 26, 15); // the day after the autumn change
    AppMenuCommand save = command("com.example.editor", {"File", "Save"}, 1);
    AppMenuCommand open = command("com.example.editor", {"File", "Open…"}, 31);
};

// The store is made while the application state is built, before the trigger's grab: making it
// never waits for its file, even while another holds the database (here its maintenance lock, as
// a restore does); the file is opened on the store's queue once it is free.
TEST_F(ShortcutLearningStoreTest, MakingTheStoreNeverWaitsForItsDatabase) {
    // Held from this thread while another one makes the store, so a constructor that waited for
    // the file would hang there.
    std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(database));
    auto made = std::async(std::launch::async, [this] { return std::make_unique<ShortcutLearningStore>(database); });
    const bool madeAtOnce = made.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Released before the result is checked, so that even a constructor that did wait can finish
    // and get() returns.
    maintenance.unlock();
    EXPECT_TRUE(madeAtOnce) << "the store waited for the database while it was held";
    const auto store = made.get();
    store->setKeyboardLearningEnabled(true);
    store->enqueueObservedCommand(save, false, today);
    // Waits for the queue, which can open the file now; version 1 shows that the tables were made.
    EXPECT_EQ(store->storedSchemaVersion(), 1);
    EXPECT_TRUE(store->flush(today));
    EXPECT_EQ(count("SELECT observed_count FROM shortcut_usage_daily WHERE command_id = '" + save.commandID + "'"), 1);
}

// The three seconds run from the first press of a batch: presses at 0 s, another at 2.0 s, nothing
// written at 2.9 s, everything written at 3.01 s.
TEST_F(ShortcutLearningStoreTest, ABatchIsWrittenThreeSecondsAfterItsFirstPressThenAnnouncedOnTheMainLoop) {
    ShortcutLearningStore store(database);
    EXPECT_EQ(store.storedSchemaVersion(), 1);
    store.setKeyboardLearningEnabled(true);
    for (int i = 0; i < 3; ++i) store.enqueueObservedCommand(save, false, today + i);
    store.currentDroppedSampleCount(); // the presses reached the queue: the timer runs from here
    clock().advance(2.0);
    store.enqueueObservedCommand(open, true, today + 5); // does not postpone the flush
    EXPECT_EQ(store.currentDroppedSampleCount(), 0); // waits for the queue
    clock().advance(0.9);
    // Real time for the queue's thread, so that a flush that came too early would have reached the
    // file by the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 0) << "2.9 s: still in memory";

    clock().advance(0.11); // past 3 s (sums of tenths are not exact)
    // The timer hands the write to the queue, so the rows appear a little after the clock has
    // moved.
    ASSERT_TRUE(eventually("SELECT COUNT(*) FROM shortcut_usage_daily", 2));
    // Three presses of one command on one day are one row with a count of 3.
    EXPECT_EQ(count("SELECT observed_count FROM shortcut_usage_daily WHERE command_id = '" + save.commandID + "'"), 3);
    EXPECT_EQ(count("SELECT is_ambiguous FROM shortcut_command_catalog WHERE command_id = '" + open.commandID + "'"), 1);
    EXPECT_EQ(sqliteQuery(database, "SELECT menu_path FROM shortcut_command_catalog WHERE command_id = '" + save.commandID + "'"),
              R"(["File","Save"])");
    // A barrier: the flush is over and its announcement has been handed to the loop, which has not
    // run yet.
    store.currentDroppedSampleCount();
    EXPECT_EQ(notifications, 0) << "the timed flush announces on the main loop";
    loop().runUntilIdle();
    EXPECT_EQ(notifications, 1);

    // A later batch of the same day adds to the row.
    store.enqueueObservedCommand(save, false, today + 100);
    EXPECT_TRUE(store.flush(today + 100));
    // An explicit flush announces before it returns, without a turn of the loop.
    EXPECT_EQ(notifications, 2);
    // The 3 stored before plus 1: a flush adds to the row of the day and does not replace it.
    EXPECT_EQ(count("SELECT observed_count FROM shortcut_usage_daily WHERE command_id = '" + save.commandID + "'"), 4);
    EXPECT_FALSE(store.flush(today + 100)) << "nothing left to write";
}

// The limit counts different commands and not presses: 31 stay in memory, and the 32nd makes the
// store write without waiting for the timer.
TEST_F(ShortcutLearningStoreTest, ThirtyTwoKeysAreWrittenAtOnceWithoutAnAnnouncement) {
    ShortcutLearningStore store(database);
    store.setKeyboardLearningEnabled(true);
    for (std::uint16_t key = 0; key < 31; ++key) store.enqueueObservedCommand(command("com.example.a", {"Edit", "Item " + std::to_string(key)}, key), false, today);
    // Without this barrier the empty table below could just mean that the queue had not got to the
    // presses.
    store.currentDroppedSampleCount();
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 0);
    store.enqueueObservedCommand(command("com.example.a", {"Edit", "Item 31"}, 31), false, today);
    store.currentDroppedSampleCount();
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 32);
    // Past the three seconds, so the timer started by the first press has run out as well.
    clock().advance(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    store.currentDroppedSampleCount();
    loop().runUntilIdle();
    EXPECT_EQ(notifications, 0) << "the early flush and the timer that finds nothing announce nothing";
}

// A store that cannot open its file keeps its batch, so the batch needs a limit; this is what
// happens at that limit.
TEST_F(ShortcutLearningStoreTest, AFullBatchCountsNewKeysAsDroppedAndStillMergesKnownOnes) {
    // The folder cannot be made (its parent is a file): the batch waits in memory.
    const fs::path blocked = database.parent_path() / "plain-file";
    fs::create_directories(database.parent_path());
    testing::writeBytes(blocked, "x");
    ShortcutLearningStore store(blocked / "Fenro" / "settings.sqlite3", 3, 0); // behaves as 8 keys
    // 0 stands for a file that could not be opened.
    EXPECT_EQ(store.storedSchemaVersion(), 0);
    store.setKeyboardLearningEnabled(true);
    for (std::uint16_t key = 0; key < 9; ++key) store.enqueueObservedCommand(command("com.example.a", {"Edit", "Item " + std::to_string(key)}, key), false, today);
    // Eight of the nine keys fit and the ninth is counted as dropped.
    EXPECT_EQ(store.currentDroppedSampleCount(), 1);
    store.enqueueObservedCommand(command("com.example.a", {"Edit", "Item 0"}, 0), false, today);
    EXPECT_EQ(store.currentDroppedSampleCount(), 1) << "a pending key still merges";
    EXPECT_FALSE(store.flush(today));
    // A hand-recorded shortcut does not wait in the batch, so the failure is reported to the
    // caller at once.
    EXPECT_FALSE(store.saveManualShortcut("com.example.a", "A", "Do", ShortcutAction{{KeyModifier::command}, 2, "d"}, today));
}

// Two ways let a press in: the learning switch, or an authorization passed with the press and
// asked on the queue.
TEST_F(ShortcutLearningStoreTest, ConsentDecidesOnTheQueueAndSwitchingOffDropsTheBatch) {
    ShortcutLearningStore store(database);
    store.enqueueObservedCommand(save, false, today); // recording not allowed, no authorization
    store.enqueueObservedCommand(open, false, today, [] { return false; });
    // Accepted although the switch is still off: the authorization is enough. It accounts for the
    // one row counted below.
    store.enqueueObservedCommand(command("com.example.editor", {"File", "Close"}, 13), false, today, [] { return true; });
    store.flush(today);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 1);

    store.setKeyboardLearningEnabled(true);
    store.enqueueObservedCommand(save, false, today);
    // Switching off discards what was accepted while learning was on, so the press does not reach
    // the file later.
    store.setKeyboardLearningEnabled(false);
    EXPECT_FALSE(store.flush(today)) << "switching off dropped the unwritten press";
    // The authorization says yes, but the exclusion of the system shell stands above it.
    store.enqueueObservedCommand(command("com.apple.dock", {"Dock", "Hide"}, 4), false, today, [] { return true; });
    EXPECT_FALSE(store.flush(today)) << "system shell commands are never learned";
}

TEST_F(ShortcutLearningStoreTest, ManualShortcutsDeletionAndRetention) {
    ShortcutLearningStore store(database, 256, 30);
    const ShortcutAction chord{{KeyModifier::command, KeyModifier::shift}, 2, "d"};
    // The title is checked before the application: this call breaks both rules and reports the
    // missing title. Spaces alone count as no title.
    EXPECT_EQ(store.saveManualShortcut("com.apple.dock", "", "  ", chord, today).error(), "Command title is required");
    EXPECT_EQ(store.saveManualShortcut("com.apple.dock", "", "Hide", chord, today).error(), "System shell chrome shortcuts are not recorded");
    // An empty application means every application and is stored as "*"; the title is trimmed
    // before it is used.
    auto global = store.saveManualShortcut("", "", " Duplicate ", chord, today);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->appBundleId, "*");
    EXPECT_EQ(global->title, "Duplicate");
    EXPECT_EQ(global->menuPath, (std::vector<std::string>{"manual", "Duplicate"}));
    // The trimmed title gives the same command as before, so the second recording adds to its row
    // and makes the count 2.
    ASSERT_TRUE(store.saveManualShortcut("", "", "Duplicate", chord, today + 60));
    EXPECT_EQ(count("SELECT observed_count FROM shortcut_usage_daily WHERE source = 'manual_recorded'"), 2);
    // One for each accepted recording; the two refused ones announced nothing.
    EXPECT_EQ(notifications, 2);

    // Keyboard rows before the 30-day window go at the next flush; manual and catalog rows stay.
    const double oldestKept = LocalDay::windowStart(today, 30);
    // The rows sit on both sides of the edge: the window's first day is kept and the day before it
    // goes. The manual row dates from 1970, so only its source can save it.
    ASSERT_TRUE(testing::sqliteExecute(database, "INSERT INTO shortcut_usage_daily VALUES ('com.example.editor', 'old', 1, 1, "
                                                 "'keyboard_observed', " + std::to_string(LocalDay::addingDays(oldestKept, -1)) + ", 4, 0);"
                                                 "INSERT INTO shortcut_usage_daily VALUES ('com.example.editor', 'kept', 1, 1, "
                                                 "'keyboard_observed', " + std::to_string(oldestKept) + ", 4, 0);"
                                                 "INSERT INTO shortcut_usage_daily VALUES ('*', 'manual-old', 1, 1, "
                                                 "'manual_recorded', 0, 1, 0);"));
    store.setKeyboardLearningEnabled(true);
    // Pruning goes along with a flush that has something to write, so a press is needed here.
    store.enqueueObservedCommand(save, false, today);
    ASSERT_TRUE(store.flush(today));
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily WHERE command_id = 'old'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily WHERE command_id = 'kept'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily WHERE command_id = 'manual-old'"), 1);

    // Deleting a command also drops its unwritten presses.
    store.enqueueObservedCommand(save, false, today + 1);
    ASSERT_TRUE(store.deleteCommand(save.appBundleId, save.commandID));
    // Had the press survived the deletion, this flush would have brought the command back.
    EXPECT_FALSE(store.flush(today + 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_command_catalog WHERE command_id = '" + save.commandID + "'"), 0);
}

// Rows of the system shell may already be in a file, so the store removes them when it opens it
// and does not rely on the check made for new presses.
TEST_F(ShortcutLearningStoreTest, OpeningAFileWithSystemShellRowsRemovesThemAndAResetStartsAFreshFile) {
    {
        // Made and closed again just to create the tables that the rows below go into.
        ShortcutLearningStore first(database);
    }
    // The first row names the shell as its application, in another letter case; the second names
    // it only as the host of a helper. Both have to be recognised.
    ASSERT_TRUE(testing::sqliteExecute(database, "INSERT INTO shortcut_usage_daily VALUES ('com.apple.Dock', 'x', 1, 1, 'keyboard_observed', 0, 1, 0);"
                                                 "INSERT INTO shortcut_command_catalog VALUES ('com.example.helper', 'com.apple.controlcenter', "
                                                 "'CC', 'y', '[]', 'T', 1, 1, '⌘S', 'keyboard_observed', 0, 0);"));
    ShortcutLearningStore store(database);
    EXPECT_EQ(store.storedSchemaVersion(), 1); // the file is open: its queue opened it first
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_command_catalog"), 0);

    store.setKeyboardLearningEnabled(true);
    store.enqueueObservedCommand(save, false, today);
    store.resetConnectionIfMatching(database.parent_path() / "other.sqlite3");
    // The path with a dot names the store's own file; the call before it named another one and had
    // no effect.
    store.resetConnectionIfMatching(database.parent_path() / "." / "settings.sqlite3");
    EXPECT_FALSE(store.flush(today)) << "the reset discarded the batch";
    // Removed after the reset has closed the connection. The side files go too, or SQLite could
    // apply an old log to the new file.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix);
    EXPECT_EQ(store.storedSchemaVersion(), 1) << "a fresh file is created and migrated";
}

// Commands of one host that share a shortcut and a source become one aggregate. The rows are
// chosen so that each rule of folding, filtering and ordering changes a count or a position.
TEST_F(ShortcutLearningStoreTest, AggregatesFoldCommandsOfAHostByShortcutAndSource) {
    ShortcutLearningStore store(database);
    ASSERT_EQ(store.storedSchemaVersion(), 1); // the file is open and its tables made
    // Rows written by the test: two commands share ⌘D in one host (one in a helper process),
    // across three days; one row is older than the window.
    auto row = [](const std::string& app, const std::string& host, const std::string& id, const std::string& path,
                  const std::string& title, int key, const std::string& source, double day, int count, int ambiguous = 0) {
        // The catalog row may be replaced, but a second daily row with the same key would fail the
        // insert. The day also serves as the time of last use.
        return "INSERT OR REPLACE INTO shortcut_command_catalog VALUES ('" + app + "', '" + host + "', 'Ed', '" + id + "', '" + path +
               "', '" + title + "', " + std::to_string(key) + ", 1, '⌘D', '" + source + "', " + std::to_string(ambiguous) + ", 0);" +
               "INSERT INTO shortcut_usage_daily VALUES ('" + app + "', '" + id + "', " + std::to_string(key) + ", 1, '" + source +
               "', " + std::to_string(day) + ", " + std::to_string(count) + ", " + std::to_string(day) + ");";
    };
    // Counted in calendar days: yesterday had 25 hours, so 86400 seconds back from today's
    // midnight would land on 01:00 and not on the key of a day.
    const double d0 = LocalDay::startOfDay(today), d1 = LocalDay::addingDays(d0, -1), d2 = LocalDay::addingDays(d0, -2);
    // Outside the 7-day window and inside the 30-day one, so its 9 uses tell the two queries
    // apart.
    const double old = LocalDay::addingDays(d0, -10);
    std::string sql = row("com.example.editor", "com.example.editor", "dup", R"(["Edit","Duplicate"])", "Duplicate", 2,
                          "keyboard_observed", d0, 2) +
                      row("com.example.editor.helper", "COM.EXAMPLE.EDITOR", "bookmark", R"(["Bookmark"])", "Bookmark", 2,
                          "keyboard_observed", d1, 2, 1) +
                      "INSERT INTO shortcut_usage_daily VALUES ('com.example.editor', 'dup', 2, 1, 'keyboard_observed', " +
                      std::to_string(d2) + ", 1, " + std::to_string(d2) + ");" +
                      "INSERT INTO shortcut_usage_daily VALUES ('com.example.editor', 'dup', 2, 1, 'keyboard_observed', " +
                      std::to_string(old) + ", 9, " + std::to_string(old) + ");" +
                      row("com.example.editor", "com.example.editor", "dup-manual", R"(["manual","Duplicate"])", "Duplicate", 2,
                          "manual_recorded", d0, 1) +
                      row("com.example.editor", "com.example.editor", "long", "[]", std::string(65, 't'), 3, "keyboard_observed", d0, 50) +
                      row("com.example.editor", "com.example.editor", "recent", R"(["File","Open Recent","notes.txt"])", "notes.txt", 4,
                          "keyboard_observed", d0, 50) +
                      row("com.apple.finder.dock", "com.apple.dock", "shell", "[]", "Hide", 5, "keyboard_observed", d0, 50) +
                      row("com.example.other", "", "broken-path", "not json", "Print", 35, "keyboard_observed", d0, 3);
    // Inserted after the store has opened the file: an opening would have removed the shell's row,
    // and its absence from the results would prove nothing.
    ASSERT_TRUE(testing::sqliteExecute(database, sql));

    const auto keyboard = store.fetchAggregates(7, ShortcutEvidenceSource::keyboardObserved, std::nullopt, today);
    ASSERT_EQ(keyboard.size(), 2u) << "long titles, recent-file items and the shell are left out";
    const auto& folded = keyboard.front();
    // 2 today, 2 yesterday from the helper and 1 the day before. The helper's host is in capitals,
    // so hosts are compared without regard to case.
    EXPECT_EQ(folded.observedCount, 5);
    EXPECT_EQ(folded.activeDays, 3);
    EXPECT_EQ(folded.commandId, "dup") << "recorded in the host itself, it describes the group";
    EXPECT_EQ(folded.menuPath, (std::vector<std::string>{"Edit", "Duplicate"}));
    // One ambiguous command is enough to mark the whole group; here it is the helper's.
    EXPECT_TRUE(folded.isAmbiguous);
    EXPECT_DOUBLE_EQ(folded.lastSeenDay, d0);
    // The larger count comes first: 5 before 3.
    EXPECT_EQ(keyboard.back().commandId, "broken-path");
    // A menu path that cannot be parsed becomes an empty one, and the row still counts.
    EXPECT_TRUE(keyboard.back().menuPath.empty());
    EXPECT_EQ(keyboard.back().canonicalHostId, "com.example.other") << "an empty host folds from the application";

    // A window of 0 days behaves as 1. With today alone the order turns round, as the group falls
    // to 2 uses and the other command keeps its 3.
    for (int days : {1, 0}) {
        const auto todayOnly = store.fetchAggregates(days, ShortcutEvidenceSource::keyboardObserved, std::nullopt, today);
        ASSERT_EQ(todayOnly.size(), 2u);
        EXPECT_EQ(todayOnly.front().commandId, "broken-path") << "3 uses today";
        EXPECT_EQ(todayOnly.back().observedCount, 2);
        EXPECT_EQ(todayOnly.back().activeDays, 1);
    }
    const auto both = store.fetchAggregates(30, std::nullopt, std::string("com.example.editor"), today);
    ASSERT_EQ(both.size(), 2u) << "one per source; the helper's row is another application";
    // 2 + 1 + 9 over 30 days. Given an application, the query matches the application itself and
    // not the host, so the helper's 2 uses are missing.
    EXPECT_EQ(both.front().observedCount, 12);
    EXPECT_EQ(both.back().source, ShortcutEvidenceSource::manualRecorded);

    // Oldest day first. These totals take in the rows that the aggregates leave out.
    const auto days = store.dailyObservedCounts(3, today);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].observedCount, 1);
    EXPECT_EQ(days[1].observedCount, 2);
    // Long title, recent file and shell count here with 50 each, which makes 155; the manual use
    // of the same day is not an observed press and is not added.
    EXPECT_EQ(days[2].observedCount, 2 + 50 + 50 + 50 + 3);
}

TEST_F(ShortcutLearningStoreTest, FeedbackCooldownsAndClearingWithAnUndoSnapshot) {
    ShortcutLearningStore store(database);
    // The first record of a key. The one at line `accepted` below replaces it, so a key holds one
    // status and one cooldown.
    EXPECT_TRUE(store.recordSuggestionFeedback("k1", SuggestionFeedbackStatus::dismissed, 0, today));
    auto feedback = store.fetchSuggestionFeedback();
    EXPECT_DOUBLE_EQ(feedback.at("k1").cooldownUntil, LocalDay::movingDays(today, 1)) << "0 days holds back one day";
    EXPECT_TRUE(store.recordSuggestionFeedback("k1", SuggestionFeedbackStatus::accepted, 30, today + 10));
    feedback = store.fetchSuggestionFeedback();
    EXPECT_EQ(feedback.at("k1").status, SuggestionFeedbackStatus::accepted);
    EXPECT_DOUBLE_EQ(feedback.at("k1").cooldownUntil, LocalDay::movingDays(today + 10, 30));
    // Its cooldown ended 60 days ago; the fetch hands it over all the same, so the caller has to
    // compare the times.
    store.recordSuggestionFeedback("k2", SuggestionFeedbackStatus::dismissed, 30, today - 90 * 86400.0);
    EXPECT_EQ(store.fetchSuggestionFeedback().size(), 2u) << "expired records come back too";
    // Given a key, this clears that record alone and leaves k1.
    store.clearSuggestionFeedback(std::string("k2"));
    EXPECT_EQ(store.fetchSuggestionFeedback().size(), 1u);

    ASSERT_TRUE(store.saveManualShortcut("com.example.editor", "Editor", "Manual", ShortcutAction{{KeyModifier::command}, 2, "d"}, today));
    store.setKeyboardLearningEnabled(true);
    store.enqueueObservedCommand(save, false, today);
    store.flush(today);
    store.enqueueObservedCommand(open, false, today); // unwritten: cleared too
    // False spares the manual shortcuts. The snapshot returned is what a later restore needs.
    auto snapshot = store.clearAll(false);
    ASSERT_TRUE(snapshot);
    // Just the flushed `save`: the manual shortcut was not cleared, and the press of `open` had
    // not been written, so an undo does not bring it back.
    EXPECT_EQ(snapshot->dailyRows.size(), 1u);
    EXPECT_EQ(snapshot->catalogRows.size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 1) << "the manual row stays";
    // Clearing emptied the batch too, otherwise the press of `open` would appear now.
    EXPECT_FALSE(store.flush(today));
    EXPECT_EQ(store.fetchSuggestionFeedback().size(), 1u) << "feedback is not learned data";

    // New presses of the same command and day, then the undo: the counts add up.
    store.enqueueObservedCommand(save, false, today);
    store.flush(today);
    // Changed by hand to show that a restored row counts for at least one use.
    snapshot->dailyRows.front().observedCount = 0; // restored as 1
    ASSERT_TRUE(store.restore(*snapshot));
    // 1 from the new press plus 1 restored: the undo adds to a row that exists by now and does not
    // overwrite it.
    EXPECT_EQ(count("SELECT observed_count FROM shortcut_usage_daily WHERE command_id = '" + save.commandID + "'"), 2);

    // True takes the manual shortcuts as well, so both tables end up empty.
    auto everything = store.clearAll(true);
    ASSERT_TRUE(everything);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_usage_daily"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM shortcut_command_catalog"), 0);
    auto empty = store.clearAll(true);
    // Clearing an empty store succeeds with an empty snapshot, which a caller can tell from a
    // failure.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

} // namespace
} // namespace morvane
