// The tap thread's shortcut filter: every press becomes a learning sample or is dropped for a
// named reason, in order from the cheapest check; a lease withdrawn before the write drops it.
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTracker.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace morvane {
namespace {

using Kind = ShortcutObservationDecision::Kind;

// Members are built in declaration order and each later one leans on earlier ones: the gate reads
// config, makeMenus binds to reads and catalogCommands, and the tracker takes the store, the
// menus, the gate and the password flag. They are destroyed in reverse, so the tracker goes first.
// Keep that order when adding a member.
class ShortcutLearningTrackerTest : public ::testing::Test {
protected:
    static AppConfig learningConfig() {
        AppConfig config;
        config.general.enableKeyboardShortcutLearning = true;
        config.general.keyboardLearningExcludedBundleIdentifiers = {"com.example.private"};
        return config;
    }

    // Two clocks are in play. The timestamp set here is wall time, used when samples are stored
    // and flushed, while the last argument of observe is compared with the menu helper's clock,
    // which stands at 10.
    ObservedShortcutEvent press(std::uint16_t key, std::uint32_t mask, std::string bundle = "com.example.editor") const {
        ObservedShortcutEvent event;
        event.keyCode = key;
        event.modifierMask = mask;
        event.appBundleId = bundle;
        event.appName = "Editor";
        event.pid = 4242;
        event.timestamp = now;
        return event;
    }
    // The editor's menus as read at second 10: Save, and two commands on one key.
    void cacheCatalog() {
        // The fetcher returns whatever this vector holds when it runs, so it is filled before the
        // prefetch. Invalidating first discards an earlier, possibly empty, read, and drain waits
        // until the new one is cached.
        catalogCommands = {save, duplicate, bookmark};
        menus.invalidateAllCaches();
        menus.prefetchCatalogAsync(4242, "com.example.editor", "Editor", "");
        menus.drain();
    }
    static std::shared_ptr<AppMenuShortcutHelper> makeMenus(std::atomic<int>& reads, std::vector<AppMenuCommand>& commands) {
        AppMenuShortcutHelper::Environment environment;
        // Both captures refer to the fixture's own members, passed in by reference, so they stay
        // valid after makeMenus returns but not after the fixture is gone.
        environment.catalogFetcher = [&](platform::ProcessID, const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
            ++reads;
            return commands;
        };
        // This hook ignores no application, so a droppedIgnoredApp result in these tests comes
        // from elsewhere than the menu helper.
        environment.ignoredAppChecker = [](auto, auto, auto) { return false; };
        environment.resolveHost = [](platform::ProcessID pid, const std::optional<std::string>&) { return pid; };
        // A fixed clock makes catalog age plain arithmetic: a press observed at 20 meets a catalog
        // 10 seconds old, one observed at 12 a catalog 2 seconds old.
        environment.now = [] { return 10.0; };
        return AppMenuShortcutHelper::create(std::move(environment));
    }

    testing::TimeZoneScope zone{"Europe/Berlin"};
    std::filesystem::path database = testing::freshDirectory("tracker") / "Fenro" / "settings.sqlite3";
    // Local time depends on the zone, so this member has to come after the zone scope above it.
    double now = testing::localTime(2026, 6, 1, 10);
    AppConfig config = learningConfig();
    // The callback given to the gate discards the work it receives, so nothing handed over that
    // way ever runs. What the tests see of the gate is its immediate effect.
    std::shared_ptr<RuntimePrivacy> gate = std::make_shared<RuntimePrivacy>(config, [](std::function<void()>) {});
    ShortcutLearningStore store{database};
    std::atomic<int> reads{0};
    std::vector<AppMenuCommand> catalogCommands;
    std::shared_ptr<AppMenuShortcutHelper> menusHelper = makeMenus(reads, catalogCommands);
    AppMenuShortcutHelper& menus = *menusHelper;
    AppMenuCommand save = AppMenuCommand::make("com.example.editor", "Editor", "", {"File", "Save"}, "Save", {1, 1}, std::nullopt, true, "unknown");
    // This command and the bookmark below share key 2 with mask 1. This one comes first in the
    // catalog, which decides the winner of the ambiguous press.
    AppMenuCommand duplicate = AppMenuCommand::make("com.example.editor", "Editor", "", {"Edit", "Duplicate"}, "Duplicate", {2, 1},
                                                    std::nullopt, true, "unknown");
    AppMenuCommand bookmark = AppMenuCommand::make("com.example.editor", "Editor", "", {"Bookmarks", "Add"}, "Add", {2, 1},
                                                   std::nullopt, true, "unknown");
    std::atomic<bool> passwordFocused{false};
    std::atomic<int> probedPid{0};
    // The probe notes which process it was asked about and answers from the flag. Both values are
    // atomic because the question comes from the store's queue while the test thread reads and
    // writes them.
    ShortcutLearningTracker tracker{store, menus, *gate, "com.morvane.fenro", [this](std::int32_t pid) {
                                        probedPid = pid;
                                        return passwordFocused.load();
                                    }};
};

TEST_F(ShortcutLearningTrackerTest, EachPressIsDroppedForTheFirstReasonThatApplies) {
    cacheCatalog();
    // Each flagged press starts from key 1 with mask 1, which is recorded when left alone (the
    // last case), so the changed flag is the sole cause of the drop.
    auto flagged = [this](auto change) {
        auto event = press(1, 1);
        change(event);
        return event;
    };
    struct Case {
        const char* what;
        ObservedShortcutEvent event;
        Kind expected;
    };
    // The first case sets two flags to show that secure input outranks autorepeat. Masks 4 and 2
    // alone fail the modifier policy, while mask 8 passes it and is dropped later because the
    // catalog has no key 40. The own-app cases vary letter case, blanks and a trailing newline.
    const std::vector<Case> cases = {
        {"secure and repeated", flagged([](auto& e) { e.isSecureInput = e.isAutorepeat = true; }), Kind::droppedSecureInput},
        {"repeated", flagged([](auto& e) { e.isAutorepeat = true; }), Kind::droppedAutorepeat},
        {"posted", flagged([](auto& e) { e.isSynthetic = true; }), Kind::droppedSynthetic},
        {"bypassed", flagged([](auto& e) { e.isBypassedContext = true; }), Kind::droppedBypassed},
        {"command alone", press(55, 1), Kind::droppedModifierKeyOnly},
        {"option and a letter", press(1, 4), Kind::droppedModifierPolicy},
        {"shift and a letter", press(1, 2), Kind::droppedModifierPolicy},
        {"own window", press(1, 1, "COM.MORVANE.FENRO"), Kind::droppedOwnApp},
        {"blank identifier", press(1, 1, "  "), Kind::droppedOwnApp},
        {"the earlier product line's window", press(1, 1, "com.morvane.morvane\n"), Kind::droppedOwnApp},
        {"own window by its WM_CLASS", press(1, 1, "Fenro"), Kind::droppedOwnApp},
        {"own window by its desktop entry", press(1, 1, "fenro"), Kind::droppedOwnApp},
        {"the dock", press(1, 1, "com.apple.dock"), Kind::droppedIgnoredApp},
        {"excluded from learning", press(1, 1, "com.example.private"), Kind::droppedIgnoredApp},
        {"control reaches the catalog", press(40, 8), Kind::droppedUnmatchedCommand},
        {"a unique command", press(1, 1), Kind::recorded},
    };
    for (const auto& c : cases) EXPECT_EQ(tracker.observe(c.event, config.general, 20).kind, c.expected) << c.what;

    const auto shared = tracker.observe(press(2, 1), config.general, 20);
    EXPECT_EQ(shared, ShortcutObservationDecision::recorded(duplicate.commandID, true)) << "the first of two commands, ambiguous";
    // The SQL below reads the file directly, so the queued samples must be written first.
    ASSERT_TRUE(store.flush(now));
    EXPECT_EQ(testing::sqliteInteger(database, "SELECT is_ambiguous FROM shortcut_command_catalog WHERE command_id = '" +
                                                   duplicate.commandID + "'"),
              1);
    // The count is 1 because just the last of the sixteen cases above was recorded for Save.
    EXPECT_EQ(testing::sqliteInteger(database, "SELECT observed_count FROM shortcut_usage_daily WHERE command_id = '" +
                                                   save.commandID + "'"),
              1);
}

TEST_F(ShortcutLearningTrackerTest, WithoutTheSettingOrTheLeaseNothingElseIsLookedAt) {
    cacheCatalog();
    // A secure press would be dropped for its own reason, so getting droppedDisabled proves that
    // consent is checked before the event's flags.
    auto secure = press(1, 1);
    secure.isSecureInput = true;
    GeneralSettings off = config.general;
    off.enableKeyboardShortcutLearning = false;
    EXPECT_EQ(tracker.observe(secure, off, 20).kind, Kind::droppedDisabled);

    gate->begin(RuntimePrivacy::Field::shortcutLearning, false); // the user switched it off: denied at once
    // The settings passed here still say enabled, so this drop comes from the gate alone.
    EXPECT_EQ(tracker.observe(secure, config.general, 20).kind, Kind::droppedDisabled);
    EXPECT_FALSE(store.flush(now));
}

TEST_F(ShortcutLearningTrackerTest, AnUncachedApplicationStartsOneBackgroundReadAndIsLearnedOnceCached) {
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 20).kind, Kind::droppedCatalogUnavailable);
    // The read has to finish before it is counted. catalogCommands is still empty, so what gets
    // cached is an empty catalog, and the next press is unmatched instead of unavailable.
    menus.drain();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 12).kind, Kind::droppedUnmatchedCommand)
        << "an empty read is kept for a while and is not read again";
    menus.drain();
    EXPECT_EQ(reads.load(), 1);
    cacheCatalog();
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 20).kind, Kind::recorded);
    // The catalog was stamped 10, so its age here equals cacheTTL exactly. The limit is exclusive:
    // at that age it already counts as stale.
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 10 + AppMenuShortcutHelper::cacheTTL).kind,
              Kind::droppedCatalogUnavailable)
        << "a stale catalog is not used";
}

TEST_F(ShortcutLearningTrackerTest, ConsentWithdrawnBeforeTheStoreWritesDropsARecordedPress) {
    cacheCatalog();
    // Hold the store's queue so the press waits there while consent is withdrawn.
    std::promise<void> release;
    // A shared_future can be copied along with the closure that waits on it, which a plain future
    // cannot.
    std::shared_future<void> held = release.get_future().share();
    // This entry blocks the queue until the promise is set, then returns false so that it is not
    // stored itself. Otherwise the flush below would have something to write and return true.
    store.enqueueObservedCommand(save, false, now, [held] {
        held.wait();
        return false;
    });
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 20).kind, Kind::recorded);
    // Consent must go before the queue is released. The other way round, the press could be
    // written while its lease was still good.
    gate->invalidateRecordings();
    release.set_value();
    EXPECT_FALSE(store.flush(now)) << "the lease lapsed before the write";
}

TEST_F(ShortcutLearningTrackerTest, APressWhileAPasswordFieldHoldsTheKeyboardIsNeverStored) {
    cacheCatalog();
    passwordFocused = true;
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 20).kind, Kind::recorded) << "the tap thread does not ask";
    EXPECT_FALSE(store.flush(now)) << "the store's queue asked, and stored nothing";
    EXPECT_EQ(probedPid.load(), 4242) << "the application the press went to";
    // The flag is cleared only after the flush, because the probe runs when the queue reaches the
    // press, not when observe returns.
    passwordFocused = false;
    EXPECT_EQ(tracker.observe(press(1, 1), config.general, 20).kind, Kind::recorded);
    EXPECT_TRUE(store.flush(now));
}

} // namespace
} // namespace morvane
