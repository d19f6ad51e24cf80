// The behaviour journal: what an event keeps of a gesture, the consent lease checked at the call
// and again at the write, pruning by age and count, and the window reads.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "Platform/Host/Semaphore.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::localTime;
using testing::sqliteInteger;
using testing::sqliteQuery;

// The pattern is LR and only the action and the name vary, so a difference between two events
// comes from the action or the name.
GestureRule ruleWith(ActionModel action, std::string name = "My rule") {
    return GestureRule::make(UUID::random(), std::move(name), "LR", GestureType::mouseStroke("LR"), std::move(action), true);
}

class BehaviorJournalTest : public ::testing::Test {
protected:
    fs::path database = testing::freshDirectory("journal") / "Fenro" / "settings.sqlite3";
    // Declared before now on purpose: members are initialised in this order, and localTime has to
    // see the Berlin zone.
    testing::TimeZoneScope zone{"Europe/Berlin"};
    double now = localTime(2026, 7, 1, 12);

    // Reads the file directly and not through the journal, so what was stored is checked apart
    // from what the journal returns.
    std::optional<long long> count(const std::string& sql) { return sqliteInteger(database, sql); }
};

TEST_F(BehaviorJournalTest, AnEventKeepsOnlyTheKindOfActionAndAShortName) {
    // A shortcut holds nothing private, so its display text may serve as the stored name.
    ShortcutAction save{{KeyModifier::command}, 1, "s"};
    struct Case {
        ActionModel action;
        std::string kind, name;
    };
    // 60 characters against the 40 that a menu title keeps in the table below.
    const std::string longTitle(60, 'm');
    // Scripts, addresses, typed text and prompts may hold secrets, so for them the name is just
    // the kind. A menu command keeps the last part of its path, cut to 40 characters, and a rule
    // without an action keeps its own name.
    const std::vector<Case> cases = {
        {ActionModel::shortcut(save), "shortcut", save.displayString()},
        {ActionModel::appleScript("display dialog \"secret\""), "script", "script"},
        {ActionModel::shellScript("rm -rf ~/private"), "script", "script"},
        {ActionModel::openURL("https://example.com/?token=1"), "url", "url"},
        {ActionModel::typeText("my password"), "text", "text"},
        {ActionModel::ai(AIActionType::customPrompt, "private prompt"), "ai", "ai"},
        {ActionModel::menuBarItem(MenuBarCommandAction::make("com.example", "Example", {"File", longTitle})), "menu",
         std::string(40, 'm')},
        {ActionModel::none(), "none", "My rule"},
    };
    for (const auto& c : cases) {
        // The stroke has 20 letters, of which 16 are kept. The duration of -1 stands for a clock
        // that ran backwards.
        const auto event = BehaviorEvent::fromHit("lrudlrudlrudlrudlrud", ruleWith(c.action), "com.example.app", true, -1, now);
        EXPECT_EQ(event.actionKind, c.kind);
        EXPECT_EQ(event.actionName, c.name);
        EXPECT_EQ(event.pattern, "LRUDLRUDLRUDLRUD") << "upper-cased, 16 characters";
        EXPECT_EQ(event.duration, 0) << "a negative duration is 0";
    }
    // Longer names are cut too: a rule's name of 90 characters to 80, a bundle of 130 to 120.
    const auto named = BehaviorEvent::fromHit("L", ruleWith(ActionModel::none(), std::string(90, 'n')), std::string(130, 'b'), false, 1, now);
    EXPECT_EQ(named.actionName, std::string(80, 'n'));
    EXPECT_EQ(named.bundleId, std::string(120, 'b'));
    // The text has 19 characters of three bytes each. The first 16 are kept, which is 48 bytes, so
    // the limit of 16 cannot be one of bytes.
    EXPECT_EQ(BehaviorEvent::make(now, BehaviorEventKind::gestureMiss, "日本語のパターンを長く書いた文字列です", "", "", "", false, 0).pattern,
              "日本語のパターンを長く書いた文字") << "characters, not bytes";
}

TEST_F(BehaviorJournalTest, EventsAreWrittenAndReadBackOldestFirstAndEmptyMissesAreDropped) {
    BehaviorJournal journal(database);
    const auto rule = ruleWith(ActionModel::appleScript("tell app \"X\" to quit"));
    journal.record(BehaviorEvent::fromHit("lr", rule, "com.example", true, 0.5, now - 60));
    // A miss without a stroke says nothing about habits, so it is dropped and does not use up a
    // row.
    journal.record(BehaviorEvent::fromMiss("", "com.example", 0.2, now - 50));
    journal.record(BehaviorEvent::fromMiss("UD", std::nullopt, 0.2, now - 40));
    journal.record(BehaviorEvent::fromTeach(ruleWith(ActionModel::none()), std::nullopt, now - 30));
    auto taughtEmpty = ruleWith(ActionModel::none());
    // The rule is given an empty stroke after it was made. Unlike the empty miss, this event is
    // still kept, since the teaching itself is what counts.
    taughtEmpty.pattern = "";
    journal.record(BehaviorEvent::fromTeach(taughtEmpty, std::nullopt, now - 20));
    journal.drain();

    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events"), 4) << "a taught click without stroke is kept, an empty miss is not";
    // The column holds the kind only, so the text of the AppleScript did not reach the file.
    EXPECT_EQ(sqliteQuery(database, "SELECT group_concat(action_name) FROM behavior_events WHERE kind = 'gestureHit'"), "script");

    const auto events = journal.recentEvents(1, now, 500);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.front().pattern, "LR");
    EXPECT_TRUE(events.front().assisted);
    EXPECT_EQ(events.back().kind, BehaviorEventKind::clickTaught);
    // A window of 0 days still finds events from the last minute. The limit picks the newest two,
    // the taught clicks, and they are then returned in the order of time.
    const auto newest = journal.recentEvents(0, now, 2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest.front().kind, BehaviorEventKind::clickTaught) << "the newest two, oldest first";
    // A limit of 0 returns nothing, while a negative one returns all four rows.
    EXPECT_TRUE(journal.recentEvents(1, now, 0).empty());
    EXPECT_EQ(journal.recentEvents(1, now, -1).size(), 4u);

    // Written with plain SQL, because the event type offers no way to make a kind it does not
    // know. Such a row must not spoil the reading of the others.
    ASSERT_TRUE(testing::sqliteExecute(database, "INSERT INTO behavior_events (created_at, kind, pattern, action_kind, action_name, "
                                                 "bundle_id) VALUES (" + std::to_string(now) + ", 'somethingElse', 'L', '', '', '');"));
    EXPECT_EQ(journal.recentEvents(1, now, 500).size(), 4u) << "an unknown kind is skipped";
    EXPECT_TRUE(journal.clear());
    EXPECT_TRUE(journal.recentEvents(30, now, 500).empty());
}

TEST_F(BehaviorJournalTest, TheLeaseIsCheckedAtTheCallAndAgainAtTheWrite) {
    BehaviorJournal journal(database);
    AppConfig config;
    config.general.enableBehaviorJournal = true;
    // This gate throws away the work handed to it. Whatever the test sees of a switched-off
    // setting therefore took effect inside update itself and not in a later callback.
    auto gate = std::make_shared<RuntimePrivacy>(config, [](std::function<void()>) {});
    const auto event = BehaviorEvent::fromMiss("UD", std::nullopt, 0.2, now);

    // Without a lease nothing is written, so the single row counted below comes from the call that
    // has one.
    BehaviorLearning::record(event, std::nullopt, gate, journal);
    auto lease = gate->authorizeRecording();
    ASSERT_TRUE(lease);
    BehaviorLearning::record(event, lease, gate, journal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events"), 1);

    // The switch goes off: a lease taken before writes nothing, at the call or at the write.
    const auto before = gate->authorizeRecording();
    config.general.enableBehaviorJournal = false;
    gate->update(config);
    // Refused by the check at the call.
    BehaviorLearning::record(event, before, gate, journal);
    // Goes past that check straight to the journal, with the same lapsed lease, so only the check
    // at the write can refuse it.
    journal.record(event, *before, gate);
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events"), 1);

    // clearAsync makes outstanding leases lapse before it deletes.
    config.general.enableBehaviorJournal = true;
    gate->update(config);
    // Taken after the switch came back on, so this lease is valid until the clearing.
    const auto current = gate->authorizeRecording();
    ASSERT_TRUE(current);
    // The outcome is handed over through an atomic and a semaphore, so the callback may come from
    // another thread.
    platform::Semaphore done;
    std::atomic<bool> outcome{false};
    journal.clearAsync(gate, [&](bool cleared) {
        outcome = cleared;
        done.signal();
    });
    ASSERT_TRUE(done.wait(10));
    EXPECT_TRUE(outcome);
    // The switch is still on, but the lease is older than the clearing. Without its lapse, an
    // event from before would turn up again in the emptied journal.
    BehaviorLearning::record(event, current, gate, journal);
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events"), 0);
}

TEST_F(BehaviorJournalTest, TheFiftiethWritePrunesByAgeAndKeepsTheNewestTwoThousand) {
    BehaviorJournal journal(database);
    // 2,100 recent rows and 10 older than 90 days, put in by the test in one transaction.
    std::string insert = "BEGIN;";
    // The times run back second by second from one day ago, so no two rows tie and it is certain
    // which ones are the oldest.
    for (int i = 0; i < 2100; ++i) {
        insert += "INSERT INTO behavior_events (created_at, kind, pattern, action_kind, action_name, bundle_id) VALUES (" +
                  std::to_string(now - 86400 - i) + ", 'gestureMiss', 'L', '', '', '');";
    }
    // 1 April to 1 July at noon is 30 + 31 + 30 = 91 days, just beyond the limit of 90.
    for (int i = 0; i < 10; ++i) {
        insert += "INSERT INTO behavior_events (created_at, kind, pattern, action_kind, action_name, bundle_id) VALUES (" +
                  std::to_string(localTime(2026, 4, 1, 12) - i) + ", 'gestureMiss', 'L', '', '', '');";
    }
    ASSERT_TRUE(testing::sqliteExecute(database, insert + "COMMIT;"));

    // The rows put in above do not count as writes of the journal, so these 49 leave it one short
    // of pruning.
    for (int i = 0; i < 49; ++i) journal.record(BehaviorEvent::fromMiss("UD", std::nullopt, 0, now));
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events"), 2110 + 49) << "49 writes prune nothing";
    // There are now 2,160 rows. Age takes the 10 from April, which leaves 2,150, and the limit on
    // the count takes the 150 oldest of those.
    journal.record(BehaviorEvent::fromMiss("UD", std::nullopt, 0, now));
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events"), 2000);
    // Noon on 2 April is exactly 90 days before now.
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events WHERE created_at < " + std::to_string(localTime(2026, 4, 2, 12))), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM behavior_events WHERE pattern = 'UD'"), 50) << "the newest survive";
}

TEST_F(BehaviorJournalTest, AResetClosesOnlyForItsOwnFileAndTheNextReadReopens) {
    BehaviorJournal journal(database);
    journal.record(BehaviorEvent::fromMiss("UD", std::nullopt, 0, now));
    // A reset for another file in the same folder must leave this journal's connection alone.
    journal.resetConnectionIfMatching(database.parent_path() / "other.sqlite3");
    // The same file written in a roundabout way: the two dots and the single dot have to be
    // resolved before the paths are compared.
    journal.resetConnectionIfMatching(database.parent_path() / ".." / "Fenro" / "." / "settings.sqlite3");
    // The file is replaced while the journal has no connection: the next read opens the new one.
    fs::remove(database);
    // SQLite keeps recent writes in these side files, so they go with the database. Removing one
    // that does not exist is no error.
    fs::remove(fs::path(database.string() + "-wal"));
    fs::remove(fs::path(database.string() + "-shm"));
    // The empty result shows that the new file is being read and not the removed one through an
    // old handle.
    EXPECT_TRUE(journal.recentEvents(1, now, 10).empty());
    journal.record(BehaviorEvent::fromMiss("LR", std::nullopt, 0, now));
    EXPECT_EQ(journal.recentEvents(1, now, 10).size(), 1u);
    EXPECT_TRUE(fs::exists(database));
}

} // namespace
} // namespace morvane
