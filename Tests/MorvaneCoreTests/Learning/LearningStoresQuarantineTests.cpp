// A damaged configuration database is moved aside with the learning stores' connections to it
// let go first, in their fixed order; each store then works on the fresh file.
#include "MorvaneCore/Learning/BehaviorJournal.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Rank = DatabaseConnectionRegistry::Rank;

// Damages the database file under three open learning stores and lets a new ConfigManager find it.
// Building the manager makes the connection registry ask the stores to let go, moves the file away
// and restores the configuration from a backup; the stores, still the same objects, then have to
// work on the rebuilt file. The manager gets its own notification center and in-memory
// credentials, so the test does not touch those of the user.
class LearningStoresQuarantineTest : public testing::VirtualTimeTest {
protected:
    // Every call opens the same directory, so a second call acts as a restart. The environment
    // points at members of the fixture, so a manager must not outlive it.
    std::unique_ptr<ConfigManager> makeManager() {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        return std::make_unique<ConfigManager>(ConfigManager::Options{directory, true, std::move(env)});
    }
    fs::path directory = testing::freshDirectory("quarantine") / "Fenro";
    // Built from the member above, so the two have to stay in this order.
    fs::path database = directory / "settings.sqlite3";
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
};

TEST_F(LearningStoresQuarantineTest, TheStoresLetGoInOrderAndStartOverOnTheRebuiltFile) {
    {
        auto manager = makeManager();
        AppConfig edited = manager->config();
        edited.general.trailWidth = 6;
        ASSERT_TRUE(manager->updateConfig(edited));
        edited.general.trailWidth = 7;
        // The backup holds the state before this second save, which is why the restore brings back
        // 6 and not 7.
        ASSERT_TRUE(manager->updateConfig(edited)); // a backup to restore from
    }
    // Probes registered against the ranks' order show the order in which the stores are asked.
    auto order = std::make_shared<std::vector<Rank>>();
    for (Rank rank : {Rank::shortcutLearning, Rank::behaviorJournal, Rank::clickCoach, Rank::gestureUsage}) {
        // The vector is shared with the probes, so it stays valid for as long as the registry
        // holds them. No click coach store is made here; its rank is seen through the probe alone.
        DatabaseConnectionRegistry::registerStore(rank, [order, rank, file = database](const fs::path& path) {
            if (path == file) order->push_back(rank);
            return true;
        });
    }

    const double now = clock().wall();
    const UUID rule = UUID::random();
    GestureUsageStore usage(database);
    BehaviorJournal journal(database);
    ShortcutLearningStore learning(database);
    for (int i = 0; i < 3; ++i) usage.recordSuccess(rule, false, 1, now);
    journal.record(BehaviorEvent::fromMiss("UD", std::nullopt, 0, now));
    journal.drain();
    learning.setKeyboardLearningEnabled(true);
    // Left unflushed on purpose: the press exists in memory only when the file is replaced.
    learning.enqueueObservedCommand(AppMenuCommand::make("com.example", "E", "", {"File", "Save"}, "Save", {1, 1}, std::nullopt, true, ""),
                                    false, now);
    ASSERT_EQ(usage.summaries({rule}, 1, now).at(rule).successCount, 3);

    SQLiteConfigStore::removeDatabaseFiles(database);
    // 16 KiB without an SQLite header, so opening it as a database fails.
    testing::writeBytes(database, std::string(16384, 'g'));
    auto manager = makeManager();
    EXPECT_EQ(manager->config().general.trailWidth, 6) << "restored from the backup";
    EXPECT_EQ(*order, (std::vector<Rank>{Rank::gestureUsage, Rank::clickCoach, Rank::behaviorJournal, Rank::shortcutLearning}));

    // Each store dropped what it held of the old file and now writes the rebuilt one.
    usage.recordSuccess(rule, false, 1, now);
    // 1 and not 4: the three earlier uses left the cache together with the old file.
    EXPECT_EQ(usage.summaries({rule}, 1, now).at(rule).successCount, 1);
    EXPECT_FALSE(learning.flush(now)) << "the unwritten press went with the old file";
    // The learning tables were created again in the rebuilt file.
    EXPECT_EQ(learning.storedSchemaVersion(), 1);
    EXPECT_TRUE(journal.recentEvents(1, now, 10).empty());
    journal.record(BehaviorEvent::fromMiss("LR", std::nullopt, 0, now));
    EXPECT_EQ(journal.recentEvents(1, now, 10).size(), 1u);
    EXPECT_EQ(testing::sqliteInteger(database, "SELECT COUNT(*) FROM gesture_usage_daily"), 1);
    auto reread = SQLiteConfigStore(database).loadReadOnly();
    // Two levels to check: whether the load succeeded, and whether it found a configuration.
    ASSERT_TRUE(reread && *reread);
    EXPECT_EQ((*reread)->general.trailWidth, 6) << "the configuration row lives beside the learning tables";
}

} // namespace
} // namespace morvane
