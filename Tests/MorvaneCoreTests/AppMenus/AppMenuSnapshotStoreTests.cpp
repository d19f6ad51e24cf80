// The offline menu snapshots in the settings database: one row per host application, trimmed
// and case-free lookups, what is never stored, the entry cap and the retention cut-off.
#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <gtest/gtest.h>

namespace morvane {
namespace {

// Saves catalogs to a real SQLite file and loads them back, passing the current time into each
// save and load so that expiry can be tested without waiting. The fixture gives each test its own
// database path and store. A catalog goes through filtering, capping and pruning on save, then
// through key folding, the age check and decoding on load. The last test also writes rows straight
// into the table, to reach states that a save does not produce.
constexpr double day = 86'400;
constexpr double now = 1'800'000'000;

// Items go under "File" because a free-form title under "Window" would be taken for an open window
// and left out on save.
AppMenuItemEntry entry(std::string bundle, std::string title, std::optional<CanonicalShortcutKey> key = std::nullopt) {
    return AppMenuItemEntry::make(bundle, "Editor", {"File", title}, title, key, std::nullopt, true);
}

// capturedAt is what a row's age is measured from. It is separate from the clock given to
// saveSnapshot, and the expiry test sets the two apart.
AppMenuFullCatalog catalog(std::string bundle, std::string name, std::vector<AppMenuItemEntry> entries, double capturedAt = now) {
    return AppMenuFullCatalog::make(std::move(bundle), std::move(name), "2.0", capturedAt, false, std::move(entries));
}

class AppMenuSnapshotStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so rows saved by one test cannot show up in
        // another.
        path = RuntimeStorage::testDirectory() / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "settings.sqlite3";
        store = AppMenuSnapshotStore::create(path);
    }
    std::filesystem::path path;
    std::shared_ptr<AppMenuSnapshotStore> store;
};

TEST_F(AppMenuSnapshotStoreTest, ASavedMenuLoadsBackByTrimmedCaseFreeIdentifier) {
    const auto saved = catalog("  com.Example.Editor\n", "Editor", {entry("com.Example.Editor", "Save", CanonicalShortcutKey(1, 1)),
                                                                    entry("com.Example.Editor", "Page Setup")});
    ASSERT_TRUE(store->saveSnapshot(saved, now));
    // Two forms of the identifier are in play: the row key is trimmed and lower-cased for lookups,
    // while the stored bundle id is only trimmed. That is why each spelling below finds the row
    // and still reads back "com.Example.Editor".
    EXPECT_EQ(AppMenuSnapshotStore::rowKey(" com.Example.Editor "), "com.example.editor");
    for (const char* asked : {"com.Example.Editor", "COM.EXAMPLE.EDITOR", " com.example.editor "}) {
        const auto loaded = store->loadSnapshot(asked, now);
        ASSERT_TRUE(loaded) << asked;
        EXPECT_EQ(loaded->appBundleId, "com.Example.Editor");
        EXPECT_EQ(loaded->appName, "Editor");
        EXPECT_EQ(loaded->appVersion, "2.0");
        EXPECT_TRUE(loaded->isFromOfflineSnapshot);
        EXPECT_EQ(loaded->entries, saved.entries);
    }
    // "*" and a blank identifier name no application, so they find nothing even while a row
    // exists.
    EXPECT_FALSE(store->loadSnapshot("*", now));
    EXPECT_FALSE(store->loadSnapshot("  ", now));
    EXPECT_FALSE(store->loadSnapshot("com.example.other", now));

    // A second save with an empty name keeps the stored name; the rest is replaced.
    ASSERT_TRUE(store->saveSnapshot(catalog("com.Example.Editor", "", {entry("com.Example.Editor", "Export")}), now));
    // The identifier differs in case from the one saved, yet it reaches the same row, which now
    // holds one entry instead of two.
    const auto replaced = store->loadSnapshot("com.example.editor", now);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->appName, "Editor");
    ASSERT_EQ(replaced->entries.size(), 1u);
    EXPECT_EQ(replaced->entries[0].title, "Export");

    // The result tells whether the statement ran, not whether a row was removed.
    EXPECT_TRUE(store->deleteSnapshot("*")); // refused by no rule: runs and matches nothing
    EXPECT_TRUE(store->deleteSnapshot("COM.EXAMPLE.EDITOR"));
    EXPECT_FALSE(store->loadSnapshot("com.example.editor", now));
}

TEST_F(AppMenuSnapshotStoreTest, WhatIsNeverStored) {
    // The entry itself could be stored, so the refusal here and in the next line comes from the
    // identifier alone.
    EXPECT_FALSE(store->saveSnapshot(catalog("*", "Any", {entry("x", "Save")}), now));
    EXPECT_FALSE(store->saveSnapshot(catalog("", "None", {entry("x", "Save")}), now));
    // Only window-list and recent-document items: nothing left to keep.
    EXPECT_FALSE(store->saveSnapshot(
        catalog("com.example.editor", "Editor",
                {AppMenuItemEntry::make("com.example.editor", "Editor", {"Window", "Project Plan"}, "Project Plan", std::nullopt, {}, true),
                 AppMenuItemEntry::make("com.example.editor", "Editor", {"File", "Open Recent", "a.txt"}, "a.txt", std::nullopt, {}, true)}),
        now));
    // A thousand items keep their first 800.
    std::vector<AppMenuItemEntry> many;
    // The numbered titles keep the entries distinct, so it is the cap and not the removal of
    // duplicates that shortens the list.
    for (int i = 0; i < 1000; ++i) many.push_back(entry("com.example.big", "Command " + std::to_string(i)));
    ASSERT_TRUE(store->saveSnapshot(catalog("com.example.big", "Big", many), now));
    const auto big = store->loadSnapshot("com.example.big", now);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->entries.size(), AppMenuSnapshotStore::maxEntriesPerApp);
    // Numbering starts at 0, so the first 800 entries end with 799. This shows that the tail is
    // cut, not the head.
    EXPECT_EQ(big->entries.back().title, "Command 799");
}

TEST_F(AppMenuSnapshotStoreTest, RowsExpireAfterTheRetentionAndArePrunedOnTheNextSave) {
    // The oldest capture time that still counts: 90 * 86,400 = 7,776,000 seconds before now. A row
    // exactly on the edge is kept, and one a second older is not.
    const double edge = now - 90 * day;
    ASSERT_TRUE(store->saveSnapshot(catalog("com.example.kept", "Kept", {entry("com.example.kept", "Save")}, edge), now));
    // Saved with the clock set to edge, when the row is one second old. With the clock at now this
    // save could prune its own row, and the later checks would prove nothing.
    ASSERT_TRUE(store->saveSnapshot(catalog("com.example.old", "Old", {entry("com.example.old", "Save")}, edge - 1), edge));
    EXPECT_TRUE(store->loadSnapshot("com.example.kept", now));
    EXPECT_FALSE(store->loadSnapshot("com.example.old", now));
    ASSERT_TRUE(store->saveSnapshot(catalog("com.example.new", "New", {entry("com.example.new", "Save")}), now));
    // The old row is gone from the table itself, not only from the answers.
    EXPECT_TRUE(store->loadSnapshot("com.example.kept", now));
    // Asked with the clock at edge, the row would still be young enough to load, so an empty
    // answer means it has been deleted.
    EXPECT_FALSE(store->loadSnapshot("com.example.old", edge));
    // A retention of 0 is raised to one day.
    EXPECT_EQ(AppMenuSnapshotStore::create(path, 0)->retentionDays(), 1);
}

TEST_F(AppMenuSnapshotStoreTest, HostileTextIsStoredAsDataAndBrokenRowsReadAsNothing) {
    // The quote and the semicolons would end the statement early if the text were pasted into SQL.
    // The row loading back under this same identifier shows that it was stored whole.
    const std::string hostile = "com.example.x'); DROP TABLE app_menu_snapshot_cache; --";
    ASSERT_TRUE(store->saveSnapshot(catalog(hostile, "O'Brien", {entry(hostile, "Save")}), now));
    const auto loaded = store->loadSnapshot(hostile, now);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->appName, "O'Brien");

    // A row whose entries no longer decode, and one with a repeated entry: nothing, and the first.
    sqlite3* db = nullptr;
    // A second connection to the same file, used to insert what saveSnapshot would not write.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto save = entry("com.example.dup", "Save");
    // This text goes between single quotes in the statement below, so the entry must not contain
    // an apostrophe.
    const std::string twice = nlohmann::json::array({save, save}).dump();
    // No columns are named, so the values follow the table's order: row key, bundle id, name,
    // version, capture time, entries. A change to that order breaks this insert.
    const std::string sql = "INSERT INTO app_menu_snapshot_cache VALUES ('com.example.broken', 'com.example.broken', 'B', '', " +
                            std::to_string(now) + ", '[{\"title\": 1}]'), ('com.example.dup', 'com.example.dup', '', '', " +
                            std::to_string(now) + ", '" + twice + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The title is a number where text is expected. One entry that fails to decode voids the whole
    // snapshot.
    EXPECT_FALSE(store->loadSnapshot("com.example.broken", now));
    const auto dup = store->loadSnapshot("com.example.dup", now);
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->entries.size(), 1u);
    // The row was inserted with an empty name, so the bundle id stands in for it.
    EXPECT_EQ(dup->appName, "com.example.dup");
    EXPECT_TRUE(store->clearAll());
    EXPECT_FALSE(store->loadSnapshot(hostile, now));
}

} // namespace
} // namespace morvane
