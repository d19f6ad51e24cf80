// The click coach store: title clean-ups and identity keys, the opening of older files (the nine
// later columns added in place, rows under older keys merged, shell rows purged), recording,
// attaching, deleting and clearing.
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::sqliteInteger;
using testing::sqliteQuery;

// Each pass takes one badge off the end. "Foo (1) (2) (3)" loses (3) and then (2), and (1) stays.
// "(12)" is kept because nothing would be left of it, and "Version 2" because no separator or
// bracket marks its number as a badge. The no-break space before "(empty)" goes with the badge.
TEST(ClickCoachTitles, DisplayTitlesLoseTheirCountBadgesInAtMostTwoPasses) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Inbox (3)", "Inbox"},          {"Updates — 5 pending", "Updates"}, {"Build – 3 errors", "Build"},
        {"Chat · 12", "Chat"},           {"消息（5条未读）", "消息"},        {"Version 2", "Version 2"},
        {"(12)", "(12)"},                {"Mail (2) - 3", "Mail"},           {"Foo (1) (2) (3)", "Foo (1)"},
        {"Trash\u00A0(empty)", "Trash"}, {"   ", ""},
    };
    for (const auto& [title, clean] : table) EXPECT_EQ(ClickCoachStore::cleanDisplayTitle(title), clean) << title;
    // The normalised form is used for comparing: the trailing ellipsis and the badge are removed
    // and the rest is lower-cased.
    EXPECT_EQ(ClickCoachStore::normalizeButtonTitle("Inbox (3)…"), "inbox");
    EXPECT_EQ(ClickCoachStore::normalizeButtonTitle("Files (3 files)"), "files");
}

TEST(ClickCoachTitles, IdentityKeysMenuPathsAndTheNoiseRule) {
    // The key is a digest over the word "mapped", the lower-cased bundle, the key code, the
    // modifier mask and the scope. The last field is empty here, since no scope was given.
    const std::string mapped = ClickCoachStore::mappedIdentityKey("com.Example.App", 13, 1, std::nullopt);
    EXPECT_EQ(mapped, ClickCoachStore::identityDigest("mapped|com.example.app|13|1|"));
    EXPECT_EQ(mapped, ClickCoachStore::mappedIdentityKey("COM.EXAMPLE.APP", 13, 1, std::nullopt));
    // SHA-256 written as 64 hexadecimal digits.
    EXPECT_EQ(mapped.size(), 64u);
    // The same chord that closes a tab is a different command, so its scope is part of the key.
    EXPECT_NE(mapped, ClickCoachStore::mappedIdentityKey("com.example.app", 13, 1, CloseTargetScope::tabOrEditor));
    // An identifier of blanks counts as none. Otherwise one button could end up under two keys.
    EXPECT_EQ(ClickCoachStore::unmappedIdentityKey("com.example.app", "AXButton", std::string("  "), "send", std::nullopt),
              ClickCoachStore::unmappedIdentityKey("com.example.app", "AXButton", std::nullopt, "send", std::nullopt));
    // The well-known SHA-256 test value for "abc", which ties the keys to the standard algorithm.
    // Keys are stored in files, so a change of digest would orphan the rows.
    EXPECT_EQ(ClickCoachStore::identityDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Parts are trimmed and empty ones dropped, so doubled or trailing separators add no
    // component.
    EXPECT_EQ(ClickCoachStore::decodeMenuPath(" File > >  Export >PDF "), (std::vector<std::string>{"File", "Export", "PDF"}));
    EXPECT_TRUE(ClickCoachStore::decodeMenuPath(">").empty());
    // Words that only name the close button are generic in several languages, while "Close Tab"
    // says what is closed and is specific.
    EXPECT_TRUE(ClickCoachStore::isGenericTitle("Close Button"));
    EXPECT_TRUE(ClickCoachStore::isGenericTitle("閉じる"));
    EXPECT_FALSE(ClickCoachStore::isGenericTitle("Close Tab"));

    using S = ClickShortcutSource;
    // An empty title is accepted here because the scope already tells what the click closes.
    EXPECT_FALSE(ClickCoachStore::isNoiseElement("", "App", "AXButton", S::none, CloseTargetScope::allWindows, {}, false));
    // 49 characters are too many for the label of a button, yet the same text passes below as a
    // menu item.
    EXPECT_TRUE(ClickCoachStore::isNoiseElement(std::string(49, 'a'), "App", "AXButton", S::none, std::nullopt, {}, false));
    EXPECT_FALSE(ClickCoachStore::isNoiseElement(std::string(49, 'a'), "App", "AXMenuItem", S::none, std::nullopt, {}, false));
    // The same title is noise when it was found through a tooltip and a command when it was found
    // through the menu, so the source takes part in the decision.
    EXPECT_TRUE(ClickCoachStore::isNoiseElement("Sidebar", "App", "AXButton", S::tooltip, std::nullopt, {}, true));
    EXPECT_FALSE(ClickCoachStore::isNoiseElement("Sidebar", "App", "AXButton", S::axMenu, std::nullopt, {}, true));
    // A title without letters is noise, unless a close scope explains it, as it does for the cross
    // below.
    EXPECT_TRUE(ClickCoachStore::isNoiseElement("123", "App", "AXButton", S::none, std::nullopt, {}, false));
    EXPECT_FALSE(ClickCoachStore::isNoiseElement("×", "App", "AXButton", S::none, CloseTargetScope::tabOrEditor, {}, false));
    EXPECT_TRUE(ClickCoachStore::isNoiseElement("Two\nlines", "App", "AXButton", S::none, std::nullopt, {}, false));
    // 35 characters, shorter than the 49 above, and still noise: the menu path ends in "Export
    // PDF", which is not what the label says.
    EXPECT_TRUE(ClickCoachStore::isNoiseElement("Export the current selection as PDF", "App", "AXButton", S::menuCatalog, std::nullopt,
                                                {"File", "Export PDF"}, true));
}

class ClickCoachStoreTest : public ::testing::Test {
protected:
    fs::path database = testing::freshDirectory("coach") / "Fenro" / "settings.sqlite3";
    // Queries the file through a connection of its own, so it sees only what the store has
    // committed.
    std::optional<long long> count(const std::string& sql) { return sqliteInteger(database, sql); }

    // The table as the first version wrote it: eight columns, keys of the legacy form.
    void makeFirstLayout(const std::string& rows) {
        // SQLite creates a missing file but not a missing folder.
        fs::create_directories(database.parent_path());
        // Only the eight columns of that layout are created, and the rows are added in the same
        // call. The check ends this helper alone when it fails, not the test that called it.
        ASSERT_TRUE(testing::sqliteExecute(database, "CREATE TABLE click_shortcut_mining (identity_key TEXT PRIMARY KEY, "
                                                     "bundle_id TEXT NOT NULL, app_name TEXT NOT NULL, title TEXT NOT NULL, "
                                                     "shortcut_desc TEXT NOT NULL DEFAULT '', click_count INTEGER NOT NULL, "
                                                     "last_clicked_at REAL NOT NULL, last_notified_at REAL);" + rows));
    }
};

TEST_F(ClickCoachStoreTest, ConstructingTouchesNothingAndTheFirstOperationCreatesTheFile) {
    // The constructor just keeps the path; the folder appears with the first operation that needs
    // the file, even if that is a read.
    ClickCoachStore store(database);
    EXPECT_FALSE(fs::exists(database.parent_path()));
    EXPECT_TRUE(store.getMiningRecords().empty());
    EXPECT_TRUE(fs::exists(database));
    // The eight columns of the first layout and the nine that came later.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('click_shortcut_mining')"), 17);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_click_shortcut_mining_canonical'"), 1);
}

TEST_F(ClickCoachStoreTest, AFirstLayoutFileGainsTheNineColumnsAndItsRowsMergeUnderTheMappedKey) {
    // Six rows, one for each thing the opening can do to a row: merge it, fill in its chord,
    // backfill it, leave it alone or purge it.
    makeFirstLayout(
        // Save in the editor and in its helper process (which folds to the editor): one command.
        "INSERT INTO click_shortcut_mining VALUES ('legacy-1', 'com.example.editor', 'Editor', 'Save', '⌘S', 4, 100, 50);"
        "INSERT INTO click_shortcut_mining VALUES ('legacy-2', 'com.example.editor', '', 'Close', '⌘S', -5, 300, NULL);"
        // A shortcut text that parses, alone in its group: filled in, key kept.
        "INSERT INTO click_shortcut_mining VALUES ('legacy-3', 'com.example.editor', 'Editor', 'Duplicate', 'cmd+shift+d', 2, 200, NULL);"
        // No shortcut: backfilled in place.
        "INSERT INTO click_shortcut_mining VALUES ('legacy-4', 'com.example.editor', 'Editor', 'Send', '', 1, 10, NULL);"
        // Noise (no letters) is left alone, a dock row is purged.
        "INSERT INTO click_shortcut_mining VALUES ('legacy-5', 'com.example.editor', 'Editor', '42', '', 1, 10, NULL);"
        "INSERT INTO click_shortcut_mining VALUES ('legacy-6', 'com.apple.dock', 'Dock', 'Hide', '⌘H', 9, 10, NULL);");

    ClickCoachStore store(database);
    // This first read opens the file and so runs the migration. The plain queries below depend on
    // it having happened.
    const auto records = store.getMiningRecords();
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('click_shortcut_mining')"), 17);
    // The row was not rewritten, so this value is the default that came with the added column.
    EXPECT_EQ(sqliteQuery(database, "SELECT shortcut_source FROM click_shortcut_mining WHERE identity_key = 'legacy-5'"), "none");
    EXPECT_EQ(sqliteQuery(database, "SELECT canonical_bundle_id FROM click_shortcut_mining WHERE identity_key = 'legacy-5'"), "")
        << "a noise row is not written";
    EXPECT_EQ(count("SELECT COUNT(*) FROM click_shortcut_mining WHERE bundle_id = 'com.apple.dock'"), 0);
    // Six rows become four: the two for ⌘S are now one, and the dock's row is gone.
    ASSERT_EQ(records.size(), 4u);

    // ⌘S is key code 1 with mask 1. Both rows give this key although their titles differ, because
    // the title is no part of a mapped key.
    const std::string saveKey = ClickCoachStore::mappedIdentityKey("com.example.editor", 1, 1, std::nullopt);
    const auto merged = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.identityKey == saveKey; });
    ASSERT_NE(merged, records.end());
    // 4 + 0: the stored -5 is taken as 0 and does not reduce the sum.
    EXPECT_EQ(merged->clickCount, 4) << "a negative count adds nothing";
    // The later of the two click times, 100 and 300.
    EXPECT_DOUBLE_EQ(merged->lastClickedAt, 300);
    // Only one of the rows was ever notified. Its time has to survive, or the same hint would be
    // due again.
    EXPECT_EQ(merged->lastNotifiedAt, 50.0);
    EXPECT_EQ(merged->title, "Save") << "a specific title beats a close-button word clicked later";
    // The second row has an empty application name, which does not replace the filled one.
    EXPECT_EQ(merged->appName, "Editor");
    EXPECT_EQ(merged->keyCode, 1);
    EXPECT_EQ(merged->modifierMask, 1);
    // The merged row lives under the new key and both old ones are removed, so no click is counted
    // twice.
    EXPECT_EQ(count("SELECT COUNT(*) FROM click_shortcut_mining WHERE identity_key IN ('legacy-1', 'legacy-2')"), 0);

    // "cmd+shift+d" is read as key code 2 with mask 3. Command alone gives mask 1 in the row
    // above, so shift adds 2.
    EXPECT_EQ(sqliteQuery(database, "SELECT key_code || ',' || modifier_mask FROM click_shortcut_mining WHERE identity_key = 'legacy-3'"),
              "2,3");
    // Without a shortcut there is no chord to fill in, but the row still gets its normalised title
    // and its canonical bundle.
    EXPECT_EQ(sqliteQuery(database, "SELECT normalized_title FROM click_shortcut_mining WHERE identity_key = 'legacy-4'"), "send");
    EXPECT_EQ(sqliteQuery(database, "SELECT canonical_bundle_id FROM click_shortcut_mining WHERE identity_key = 'legacy-4'"),
              "com.example.editor");

    // A second opening finds the data current and changes nothing.
    const auto before = sqliteQuery(database, "SELECT group_concat(identity_key || click_count, ',') FROM click_shortcut_mining");
    // Closes the connection through another spelling of the same path, so the next read has to go
    // through the whole opening again.
    store.resetConnectionIfMatching(database.parent_path() / ".." / "Fenro" / "settings.sqlite3");
    EXPECT_EQ(store.getMiningRecords().size(), 4u);
    // Keys and counts are compared together: a merge that ran twice would show in the counts, and
    // a new key in the names.
    EXPECT_EQ(sqliteQuery(database, "SELECT group_concat(identity_key || click_count, ',') FROM click_shortcut_mining"), before);
    // The rows for Send and for 42, neither of which has a shortcut text.
    EXPECT_EQ(store.getMiningRecords(MiningRecordFilter::unmappedOnly).size(), 2u);
}

// A row is mapped by its chord or, where none was stored, by a shortcut text (one no parser reads
// keeps its text and no chord); only a row with neither is unmapped.
TEST_F(ClickCoachStoreTest, TheFiltersSortRowsByTheirChordOrTheirShortcutText) {
    // A chord that can be read, a shortcut text that cannot, and one that is only blanks. The
    // blanks count as no text. The click counts 3, 2 and 1 fix the order of the results.
    makeFirstLayout("INSERT INTO click_shortcut_mining VALUES ('chord', 'com.example.editor', 'Editor', 'Save', '⌘S', 3, 30, NULL);"
                    "INSERT INTO click_shortcut_mining VALUES ('text', 'com.example.editor', 'Editor', 'Launch Rocket', '✦✦', 2, 20, NULL);"
                    "INSERT INTO click_shortcut_mining VALUES ('none', 'com.example.editor', 'Editor', 'Send', '  ', 1, 10, NULL);");
    ClickCoachStore store(database);
    // Returns the keys in the order the store gives them, so the comparison below checks the
    // sorting along with the filter.
    const auto keys = [&](MiningRecordFilter filter) {
        std::vector<std::string> out;
        for (const auto& record : store.getMiningRecords(filter)) out.push_back(record.identityKey);
        return out;
    };
    const struct {
        MiningRecordFilter filter;
        std::vector<std::string> keys;
    } cases[] = {
        {MiningRecordFilter::all, {"chord", "text", "none"}},
        {MiningRecordFilter::mappedOnly, {"chord", "text"}},
        {MiningRecordFilter::unmappedOnly, {"none"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.filter), c.keys) << static_cast<int>(c.filter);
    // The column is NULL and not 0, so a text that could not be read is not taken for a chord with
    // key code 0.
    EXPECT_EQ(sqliteQuery(database, "SELECT coalesce(key_code, 'none') FROM click_shortcut_mining WHERE identity_key = 'text'"), "none");
}

// Rows kept from before the noise rule (a title without letters, the application's own name) stay
// in the table; a reader may leave them out, and a limit counts only the records handed out.
TEST_F(ClickCoachStoreTest, NoiseIsLeftOutOnRequestAndALimitCountsOnlyTheRecordsHandedOut) {
    // Two of the five are noise: "123" has no letters and "Editor" is the application's own name.
    // Both have higher counts than some of the real commands, so a limit applied too early would
    // show.
    makeFirstLayout("INSERT INTO click_shortcut_mining VALUES ('a', 'com.example.editor', 'Editor', '123', '⌘1', 9, 10, NULL);"
                    "INSERT INTO click_shortcut_mining VALUES ('b', 'com.example.editor', 'Editor', 'Save', '⌘S', 5, 10, NULL);"
                    "INSERT INTO click_shortcut_mining VALUES ('c', 'com.example.editor', 'Editor', 'Editor', '', 4, 10, NULL);"
                    "INSERT INTO click_shortcut_mining VALUES ('d', 'com.example.editor', 'Editor', 'Print', '⌘P', 3, 10, NULL);"
                    "INSERT INTO click_shortcut_mining VALUES ('e', 'com.example.editor', 'Editor', 'Send', '', 3, 20, NULL);");
    ClickCoachStore store(database);
    // An absent limit, 0 and a negative number all mean no limit. In the case of mapped rows
    // without noise and a limit of 1, the busiest mapped row is "123"; it is passed over and
    // "Save" is returned, where a limit set in the query itself would have given an empty list.
    const struct {
        MiningRecordFilter filter;
        bool includeNoise;
        std::optional<int> limit;
        std::vector<std::string> titles;
    } cases[] = {
        {MiningRecordFilter::all, true, std::nullopt, {"123", "Save", "Editor", "Send", "Print"}}, // ties: the latest click first
        {MiningRecordFilter::all, false, std::nullopt, {"Save", "Send", "Print"}},
        {MiningRecordFilter::all, false, 2, {"Save", "Send"}},
        {MiningRecordFilter::all, true, 0, {"123", "Save", "Editor", "Send", "Print"}},
        {MiningRecordFilter::all, true, -3, {"123", "Save", "Editor", "Send", "Print"}},
        {MiningRecordFilter::mappedOnly, false, 1, {"Save"}},
        {MiningRecordFilter::unmappedOnly, true, 1, {"Editor"}},
        {MiningRecordFilter::unmappedOnly, false, 5, {"Send"}},
    };
    // The store stays the same for all cases, so each read also starts from whatever the one
    // before it left behind.
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        for (const auto& record : store.getMiningRecords(c.filter, c.includeNoise, c.limit)) titles.push_back(record.title);
        EXPECT_EQ(titles, c.titles) << static_cast<int>(c.filter) << " noise " << c.includeNoise << " limit " << c.limit.value_or(99);
    }
    // Stopping at the limit is no failed read: the next reader still has the file.
    EXPECT_EQ(store.getMiningRecords().size(), 5u);
    // Leaving noise out is a matter of reading only: no row was deleted.
    EXPECT_EQ(count("SELECT count(*) FROM click_shortcut_mining"), 5);
}

// Close shortcuts carry what they close: an older row without a scope gains the one its
// application and title give, which also decides the row it merges into; a row without a
// shortcut keeps what it had. Between two menu paths of as many components, the longer text in
// characters (not bytes) describes the merged row.
TEST_F(ClickCoachStoreTest, TheMigrationInfersCloseScopesAndKeepsTheLongerMenuPathInCharacters) {
    // Two rows for one close command, one close command alone in its group, and a command that
    // closes nothing.
    makeFirstLayout(
        "INSERT INTO click_shortcut_mining VALUES ('close-1', 'com.example.editor', 'Editor', 'Close Window', '⌘W', 2, 100, NULL);"
        "INSERT INTO click_shortcut_mining VALUES ('close-2', 'com.example.editor', 'Editor', 'Close Window', '⌘W', 3, 200, NULL);"
        "INSERT INTO click_shortcut_mining VALUES ('close-3', 'com.example.editor', 'Editor', 'Close All', '⌘⌥W', 1, 50, NULL);"
        "INSERT INTO click_shortcut_mining VALUES ('open-1', 'com.example.editor', 'Editor', 'Open Recent', '⌘O', 1, 50, NULL);");
    ClickCoachStore store(database);
    // Four rows become three, since only the two titled "Close Window" share chord and scope.
    ASSERT_EQ(store.getMiningRecords().size(), 3u);
    // NULL is turned into the word "none", so a missing scope can be told from a query that found
    // no row.
    const auto scopeOf = [&](const std::string& key) {
        return sqliteQuery(database, "SELECT ifnull(action_scope, 'none') FROM click_shortcut_mining WHERE identity_key = '" + key + "'");
    };
    // ⌘W is key code 13 with mask 1. The scope is inferred before the key is built; without it the
    // merged row would sit under a key that no later click on this command produces.
    const std::string closeKey = ClickCoachStore::mappedIdentityKey("com.example.editor", 13, 1, CloseTargetScope::windowOrWorkspace);
    EXPECT_EQ(scopeOf(closeKey), "windowOrWorkspace") << "the two Close Window rows merge under the key of their scope";
    // The clicks of both rows, 2 + 3.
    EXPECT_EQ(count("SELECT click_count FROM click_shortcut_mining WHERE identity_key = '" + closeKey + "'"), 5);
    EXPECT_EQ(scopeOf("close-3"), "allWindows") << "alone in its group: filled in place, key kept";
    EXPECT_EQ(scopeOf("open-1"), "none") << "no close command";

    // Two rows of one command written with every column, no scope to infer: equal component
    // counts, the first path longer in bytes, the second in characters.
    ASSERT_TRUE(testing::sqliteExecute(database,
        "INSERT INTO click_shortcut_mining VALUES ('print-1', 'com.example.editor', 'Editor', 'Imprimer', '⌘P', 1, 10, NULL, "
        "'com.example.editor', 'AXMenuItem', '', 'imprimer', 35, 1, 'axMenu', NULL, 'Fichier>Éé');"
        "INSERT INTO click_shortcut_mining VALUES ('print-2', 'com.example.editor', 'Editor', 'Imprimer', '⌘P', 1, 20, NULL, "
        "'com.example.editor', 'AXMenuItem', '', 'imprimer', 35, 1, 'axMenu', NULL, 'Fichier>Abc');"));
    // The two rows were put in behind an open store, and merging happens only at an opening. The
    // reset makes the next read open the file again.
    store.resetConnectionIfMatching(database);
    ASSERT_FALSE(store.getMiningRecords().empty());
    const std::string printKey = ClickCoachStore::mappedIdentityKey("com.example.editor", 35, 1, std::nullopt);
    // "Fichier>Éé" has 10 characters in 12 bytes and "Fichier>Abc" has 11 characters in 11 bytes,
    // so the winner shows that characters are compared.
    EXPECT_EQ(sqliteQuery(database, "SELECT menu_path FROM click_shortcut_mining WHERE identity_key = '" + printKey + "'"), "Fichier>Abc");
    EXPECT_EQ(count("SELECT click_count FROM click_shortcut_mining WHERE identity_key = '" + printKey + "'"), 2);
}

TEST_F(ClickCoachStoreTest, AFileLockedByAnotherWriterLeavesTheStoreClosedUntilTheNextTry) {
    // A file without rows but with the old layout, so the number of columns tells whether a
    // migration took place.
    makeFirstLayout("");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
    // An exclusive transaction shuts out other connections, readers included, until it ends.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    ClickCoachStore store(database);
    const auto started = std::chrono::steady_clock::now();
    // A file that cannot be opened gives an empty list and no error, so a caller cannot tell it
    // from a store without records.
    EXPECT_TRUE(store.getMiningRecords().empty());
    // The journal mode is asked once: the opening waits out the busy time-out for it once (another
    // statement of the opening may wait once more), not once for each of several tries.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3 * ClickCoachStore::busyTimeoutMilliseconds));
    // The lock has to be gone before the count below, which reads the same file through another
    // connection.
    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('click_shortcut_mining')"), 8) << "nothing was changed";
    // This is the second attempt on the same store object: the failed opening left it closed but
    // usable.
    EXPECT_TRUE(store.getMiningRecords().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_table_info('click_shortcut_mining')"), 17) << "the next operation migrates";
}

TEST(ShortcutMiningRecordTest, TheDerivedFieldsAreCompleted) {
    ShortcutMiningRecord base;
    base.bundleId = "com.example.editor";
    base.title = "Inbox (3)";
    // Blank values count as missing. The canonical bundle then falls back to the record's own, and
    // the normalised title is worked out from "Inbox (3)".
    auto record = ShortcutMiningRecord::make(base, std::string("  "), std::string(" \n"), std::nullopt);
    EXPECT_EQ(record.canonicalBundleId, "com.example.editor");
    EXPECT_FALSE(record.axIdentifier);
    EXPECT_EQ(record.normalizedTitle, "inbox");
    // A given identifier is trimmed. A given normalised title is taken over as it is, here with
    // its capital letter.
    record = ShortcutMiningRecord::make(base, std::nullopt, std::string("  send-button "), std::string("Kept"));
    EXPECT_EQ(record.axIdentifier, "send-button");
    EXPECT_EQ(record.normalizedTitle, "Kept");
    // With no bundle to fall back on, the canonical one stays empty and is not invented.
    base.bundleId.clear();
    EXPECT_EQ(ShortcutMiningRecord::make(base, std::nullopt, std::nullopt, std::nullopt).canonicalBundleId, "");
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

class ClickCoachRecordingTest : public ClickCoachStoreTest {
protected:
    // A click on a menu command with ⌘S. The bundle and the last part of the path carry blanks on
    // purpose, and the tests expect them trimmed in the stored record.
    PassiveClickAction menuClick(std::string title = "Save") const {
        PassiveClickAction click;
        click.bundleIdentifier = " com.example.editor ";
        click.appName = "Editor";
        click.title = std::move(title);
        click.role = "AXMenuItem";
        click.isInteractive = true;
        click.shortcut = ShortcutAction{{KeyModifier::command}, 1, "s"};
        click.shortcutSource = ClickShortcutSource::axMenu;
        click.menuPath = {"File", " Save "};
        return click;
    }
    // Uses the path from the base class, which is initialised first. Constructing it here does not
    // create the file yet.
    ClickCoachStore store{database};
    double now = 1.8e9;
};

TEST_F(ClickCoachRecordingTest, MappedClicksCountTowardsTheThresholdAndTheNotificationCooldown) {
    // The arguments used here are a threshold of 3 clicks and a cooldown of 604800 seconds, which
    // is seven days. Time is passed in, so the test can jump ahead without waiting.
    auto first = store.recordButtonClick(menuClick(), 3, true, 604800, now);
    EXPECT_TRUE(first.recorded && first.isMapped);
    EXPECT_EQ(first.count, 1);
    EXPECT_FALSE(first.shouldNotify);
    store.recordButtonClick(menuClick(), 3, true, 604800, now + 1);
    const auto third = store.recordButtonClick(menuClick(), 3, true, 604800, now + 2);
    EXPECT_TRUE(third.shouldNotify) << "the third click reaches the threshold";
    EXPECT_EQ(third.identityKey, ClickCoachStore::mappedIdentityKey("com.example.editor", 1, 1, std::nullopt));
    // Recording a click only says that a notification is due. The caller reports that it was
    // shown, and the cooldown starts from that moment.
    store.markShortcutNotified(third.identityKey, now + 2);
    // The fourth click is over the threshold, but only one second has passed since the
    // notification.
    EXPECT_FALSE(store.recordButtonClick(menuClick(), 3, true, 604800, now + 3).shouldNotify);
    // Exactly 604800 seconds after the notification the cooldown is over; the end of the span is
    // not part of it.
    EXPECT_TRUE(store.recordButtonClick(menuClick(), 3, true, 604800, now + 2 + 604800).shouldNotify);
    // Still due at the same moment, because the notification from the line above was never marked
    // as shown.
    EXPECT_TRUE(store.recordButtonClick(menuClick(), 0, true, 604800, now + 2 + 604800).shouldNotify) << "0 behaves as 1";

    const auto records = store.getMiningRecords(MiningRecordFilter::mappedOnly);
    ASSERT_EQ(records.size(), 1u);
    // Six clicks were recorded, whether or not a notification was due for them.
    EXPECT_EQ(records.front().clickCount, 6);
    EXPECT_EQ(records.front().menuPath, (std::vector<std::string>{"File", "Save"}));
    EXPECT_EQ(records.front().bundleId, "com.example.editor");
    EXPECT_EQ(records.front().shortcutSource, ClickShortcutSource::axMenu);
    EXPECT_EQ(sqliteQuery(database, "SELECT shortcut_desc FROM click_shortcut_mining"), "Ctrl+S") << "as this desktop writes it, no glyphs";

    // A later click through a weaker source keeps the stored source, an empty name the stored name.
    auto tooltip = menuClick();
    // A tooltip is a weaker proof of the shortcut than the menu entry itself.
    tooltip.shortcutSource = ClickShortcutSource::tooltip;
    tooltip.appName = "";
    store.recordButtonClick(tooltip, 3, false, 604800, now + 10);
    const auto kept = store.getMiningRecords().front();
    // Otherwise the last click would decide the source, and a good one could be lost by hovering
    // over a button.
    EXPECT_EQ(kept.shortcutSource, ClickShortcutSource::axMenu);
    EXPECT_EQ(kept.appName, "Editor");
}

TEST_F(ClickCoachRecordingTest, UnmappedCloseAndIgnoredClicks) {
    PassiveClickAction button = menuClick("Send");
    // Without a shortcut and without a menu path there is no chord to build a mapped key from.
    button.shortcut.reset();
    button.role = "AXButton";
    button.shortcutSource = ClickShortcutSource::none;
    button.menuPath.clear();
    // The threshold of 1 is reached at once, so the missing shortcut is the only thing that holds
    // the notification back.
    const auto unmapped = store.recordButtonClick(button, 1, true, 604800, now);
    EXPECT_TRUE(unmapped.recorded);
    EXPECT_FALSE(unmapped.isMapped);
    EXPECT_FALSE(unmapped.shouldNotify) << "unmapped clicks never notify";

    PassiveClickAction digits = button;
    digits.title = "42";
    EXPECT_FALSE(store.recordButtonClick(digits, 1, true, 604800, now).recorded) << "no letters and no identifier";
    // The identifier makes up for a title without letters, since it can still tell this button
    // from others.
    digits.identifier = " compose-button ";
    EXPECT_TRUE(store.recordButtonClick(digits, 1, true, 604800, now).recorded);

    // A window's close button has no title and no shortcut of its own. The chord comes from the
    // equivalent menu command and the scope from the window action.
    PassiveClickAction close = button;
    close.title = "";
    close.windowAction = WindowActionType::closeWindow;
    close.equivalentMenuShortcut = ShortcutAction{{KeyModifier::command}, 13, "w"};
    const auto closed = store.recordButtonClick(close, 1, true, 604800, now);
    EXPECT_TRUE(closed.isMapped);
    EXPECT_EQ(closed.identityKey, ClickCoachStore::mappedIdentityKey("com.example.editor", 13, 1, CloseTargetScope::windowOrWorkspace));
    // The click came in with the source "none". The stored source records that the shortcut was
    // inferred from the window button and not read anywhere.
    EXPECT_EQ(sqliteQuery(database, "SELECT shortcut_source || '/' || action_scope FROM click_shortcut_mining WHERE identity_key = '" +
                                        closed.identityKey + "'"),
              "inferredTrafficLight/windowOrWorkspace");

    PassiveClickAction dock = menuClick();
    dock.bundleIdentifier = "com.apple.dock";
    // An ignored click returns the default result, so comparing with an empty one checks all its
    // fields at once.
    EXPECT_EQ(store.recordButtonClick(dock, 1, true, 604800, now), ClickMiningRecordResult{});
    PassiveClickAction passive = menuClick();
    passive.isInteractive = false;
    EXPECT_EQ(store.recordButtonClick(passive, 1, true, 604800, now), ClickMiningRecordResult{});
    // A menu's title opens the menu: nothing ran, whatever shortcut its title seemed to have.
    PassiveClickAction title = menuClick("Search");
    title.role = "AXMenuBarItem";
    title.menuPath = {"Search"};
    title.opensMenu = true;
    EXPECT_EQ(store.recordButtonClick(title, 1, true, 604800, now), ClickMiningRecordResult{});
    // The first try still had a shortcut. Without one the click must not slip in as an unmapped
    // button either.
    title.shortcut.reset();
    EXPECT_EQ(store.recordButtonClick(title, 1, true, 604800, now), ClickMiningRecordResult{});
    // Send, the button known by its identifier, and the close button. None of the ignored clicks
    // left a row.
    EXPECT_EQ(store.getMiningRecords().size(), 3u);
}

TEST_F(ClickCoachRecordingTest, HintsShowOncePerCooldownUnderADigestOfTheirKey) {
    // A hint that was never shown is due, whatever the cooldown.
    EXPECT_TRUE(store.shouldShow("rule:UD|com.example.editor", 604800, now));
    store.markShown("rule:UD|com.example.editor", now);
    // No time has passed since it was marked, so even a cooldown of one second holds it back.
    EXPECT_FALSE(store.shouldShow("rule:UD|com.example.editor", 1, now));
    // As with notifications, the moment at which the cooldown ends already counts as after it.
    EXPECT_TRUE(store.shouldShow("rule:UD|com.example.editor", 604800, now + 604800));
    // The table holds the digest only, so neither the rule nor the application can be read from
    // it.
    EXPECT_EQ(sqliteQuery(database, "SELECT suggestion_key FROM click_coach_history"),
              ClickCoachStore::identityDigest("rule:UD|com.example.editor"));
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

class ClickCoachDeletionTest : public ClickCoachRecordingTest {};

TEST_F(ClickCoachDeletionTest, DeletingARecordRemovesThatRowOnly) {
    const auto save = store.recordButtonClick(menuClick(), 3, false, 604800, now);
    // A second command with another chord and so another key. Its record has to survive the
    // deletion of the first.
    auto print = menuClick("Print");
    print.shortcut = ShortcutAction{{KeyModifier::command}, 35, "p"};
    print.menuPath = {"File", "Print"};
    // The result is kept for its key, which is compared with the one row that remains.
    const auto send = store.recordButtonClick(print, 3, false, 604800, now);
    ASSERT_EQ(store.getMiningRecords().size(), 2u);
    EXPECT_TRUE(store.deleteRecord(save.identityKey));
    const auto left = store.getMiningRecords();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().identityKey, send.identityKey);
    // The return value tells whether a row was removed, so deleting the same key again is false,
    // as it is for an empty key.
    EXPECT_FALSE(store.deleteRecord(save.identityKey)) << "already gone";
    EXPECT_FALSE(store.deleteRecord(""));
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

TEST_F(ClickCoachDeletionTest, AttachingAShortcutMapsTheButtonAndFoldsItIntoTheRecordOfThatShortcut) {
    // A plain button without any shortcut, so its record sits under an unmapped key, built from
    // application, role and title.
    auto send = menuClick("Send");
    send.shortcut.reset();
    send.shortcutSource = ClickShortcutSource::none;
    send.role = "AXButton";
    send.menuPath.clear();
    const auto unmapped = store.recordButtonClick(send, 3, false, 604800, now);
    ASSERT_TRUE(unmapped.recorded);
    ASSERT_FALSE(unmapped.isMapped);
    const ShortcutAction ctrlReturn{{KeyModifier::command}, 36, "↩"};
    // With the shortcut the row changes from its unmapped key to the mapped one, which later
    // clicks with that shortcut will produce as well.
    EXPECT_TRUE(store.attachShortcut(unmapped.identityKey, ctrlReturn, ClickShortcutSource::axMenu));
    auto records = store.getMiningRecords();
    // Still a single row: it was moved to the new key and not copied.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].hasShortcut());
    EXPECT_EQ(records[0].identityKey, ClickCoachStore::mappedIdentityKey("com.example.editor", 36, 1, std::nullopt));

    // A second button given the same shortcut joins that record with its clicks.
    auto other = send;
    // Another title gives another unmapped key, so this is a separate row until the shortcut is
    // attached.
    other.title = "Submit";
    const auto second = store.recordButtonClick(other, 3, false, 604800, now + 5);
    store.recordButtonClick(other, 3, false, 604800, now + 6);
    // The target key exists already, so the row is folded into it and not just renamed.
    EXPECT_TRUE(store.attachShortcut(second.identityKey, ctrlReturn, ClickShortcutSource::axMenu));
    records = store.getMiningRecords();
    ASSERT_EQ(records.size(), 1u);
    // One click on Send and two on Submit.
    EXPECT_EQ(records[0].clickCount, 3);
    // An unknown key is refused and creates no row for the shortcut.
    EXPECT_FALSE(store.attachShortcut("no such key", ctrlReturn, ClickShortcutSource::axMenu));
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// Failures after the file was opened, and the change announced to the windows that list the rows.
class ClickCoachMaintenanceTest : public ClickCoachRecordingTest {
protected:
    void SetUp() override {
        // Notifications are counted when the loop runs, so it has to be empty before the first one
        // is expected.
        platform::MainLoop::shared().reset();
        token = platform::NotificationCenter::defaultCenter().addObserver(ClickCoachStore::didChangeNotification, std::nullopt,
                                                                           [this](const platform::Notification&) { ++announced; });
    }
    // The observer captures the fixture, so it is removed before the fixture goes away.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        platform::MainLoop::shared().reset();
    }
    // Runs what is waiting on the loop, then returns the count and sets it to zero. Each call
    // therefore covers only the time since the one before, and calls whose result is dropped serve
    // to clear the count.
    int announcements() {
        platform::MainLoop::shared().runPending();
        return std::exchange(announced, 0);
    }
    // A row of the system shell written behind the store's back: only an opening removes it, so it
    // is still there while the store keeps its connection and gone once it opened the file again.
    void plantShellRow() {
        // Columns that are not named take their defaults, so the row passes as one that was really
        // stored.
        ASSERT_TRUE(testing::sqliteExecute(database, "INSERT INTO click_shortcut_mining (identity_key, bundle_id, app_name, title, "
                                                     "click_count, last_clicked_at) VALUES ('shell', 'com.apple.dock', 'Dock', 'Trash', 1, 0);"));
    }
    // The read comes first. With an open connection it changes nothing and the planted row stays;
    // with a closed one it opens the file, and that removes the row.
    bool reopened() {
        (void)store.getMiningRecords();
        return count("SELECT COUNT(*) FROM click_shortcut_mining WHERE identity_key = 'shell'") == 0;
    }

    platform::NotificationCenter::Token token;
    int announced = 0;
};

TEST_F(ClickCoachMaintenanceTest, ClearingForgetsClicksAndHintsAnnouncesItAndAFailedClearOpensTheFileAgain) {
    store.recordButtonClick(menuClick(), 3, false, 604800, now);
    store.markShown("rule:UD|com.example.editor", now);
    (void)announcements();
    EXPECT_TRUE(store.clearHistory());
    // The rows are counted in the file itself, so the clearing was committed and not only applied
    // to what the store returns.
    EXPECT_EQ(count("SELECT COUNT(*) FROM click_shortcut_mining"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM click_coach_history"), 0);
    // One announcement for the whole clearing, although two tables were emptied.
    EXPECT_EQ(announcements(), 1) << "the lists of clicked commands reload";

    store.recordButtonClick(menuClick(), 3, false, 604800, now);
    (void)announcements();
    // Planted before the failure, so that it can show afterwards whether the store opened the file
    // again.
    plantShellRow();
    // The trigger makes SQLite refuse each deletion from this table, which fails the clearing in
    // the middle of its work.
    ASSERT_TRUE(testing::sqliteExecute(database, "CREATE TRIGGER refuse BEFORE DELETE ON click_shortcut_mining "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_FALSE(store.clearHistory());
    EXPECT_EQ(announcements(), 0);
    // The recorded click and the planted row are both still there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM click_shortcut_mining"), 2) << "rolled back whole";
    // The trigger has to go first, because the opening deletes the planted row and would be
    // refused as well.
    ASSERT_TRUE(testing::sqliteExecute(database, "DROP TRIGGER refuse;"));
    EXPECT_TRUE(reopened()) << "the connection of the failed clear was closed";
}

TEST_F(ClickCoachMaintenanceTest, AttachingFoldsWhatTheTargetRowLacksAndAFailedAttachOpensTheFileAgain) {
    // The row that already has the shortcut: found through a tooltip, no menu path, notified once.
    auto sendTooltip = menuClick("Send");
    sendTooltip.shortcut = ShortcutAction{{KeyModifier::command}, 36, "↩"};
    sendTooltip.shortcutSource = ClickShortcutSource::tooltip;
    sendTooltip.role = "AXButton";
    sendTooltip.menuPath.clear();
    const auto mapped = store.recordButtonClick(sendTooltip, 3, false, 604800, now);
    // This time belongs to the target of the later fold and has to be found in it again.
    store.markShortcutNotified(mapped.identityKey, now + 1);
    // The same command clicked in the menu, recorded without its shortcut.
    auto sendMenu = sendTooltip;
    sendMenu.shortcut.reset();
    sendMenu.shortcutSource = ClickShortcutSource::none;
    sendMenu.role = "AXMenuItem";
    sendMenu.menuPath = {"Message", "Send"};
    // Without a shortcut the click is stored under an unmapped key, although it is the same
    // command.
    const auto unmapped = store.recordButtonClick(sendMenu, 3, false, 604800, now + 5);
    store.recordButtonClick(sendMenu, 3, false, 604800, now + 9);
    ASSERT_NE(unmapped.identityKey, mapped.identityKey);

    // The row under the unmapped key is the one that goes away. The shortcut leads to the key of
    // the first row, which takes in its clicks.
    EXPECT_TRUE(store.attachShortcut(unmapped.identityKey, *sendTooltip.shortcut, ClickShortcutSource::axMenu));
    const auto records = store.getMiningRecords();
    ASSERT_EQ(records.size(), 1u);
    const auto& merged = records.front();
    EXPECT_EQ(merged.identityKey, mapped.identityKey);
    // One click from the tooltip's row and two from the menu's.
    EXPECT_EQ(merged.clickCount, 3);
    // The later of the two rows' last clicks, here from the row that was folded in.
    EXPECT_DOUBLE_EQ(merged.lastClickedAt, now + 9);
    EXPECT_EQ(merged.lastNotifiedAt, now + 1) << "the notification is not asked for again";
    // The path fills a gap in the target. The role is not replaced, because the target already has
    // one.
    EXPECT_EQ(merged.menuPath, (std::vector<std::string>{"Message", "Send"})) << "the target had none";
    EXPECT_EQ(merged.role, "AXButton") << "the target's own";
    EXPECT_EQ(merged.shortcutSource, ClickShortcutSource::axMenu) << "the given source outranks the tooltip";

    // A refused write rolls the attach back and leaves the connection closed.
    auto other = sendMenu;
    other.title = "Submit";
    const auto second = store.recordButtonClick(other, 3, false, 604800, now + 20);
    (void)announcements();
    plantShellRow();
    // Folding into an existing row has to update it, and that is what this trigger refuses.
    ASSERT_TRUE(testing::sqliteExecute(database, "CREATE TRIGGER refuse BEFORE UPDATE ON click_shortcut_mining "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_FALSE(store.attachShortcut(second.identityKey, *sendTooltip.shortcut, ClickShortcutSource::axMenu));
    // Nothing was changed, so the windows listing the rows have no reason to reload.
    EXPECT_EQ(announcements(), 0);
    // The row to be folded in is still there under its own key, so its clicks are not lost when
    // the target could not be written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM click_shortcut_mining WHERE identity_key = '" + second.identityKey + "'"), 1);
    // Dropped before the store opens the file again, so that the opening meets no refused updates.
    ASSERT_TRUE(testing::sqliteExecute(database, "DROP TRIGGER refuse;"));
    EXPECT_TRUE(reopened()) << "the connection of the failed attach was closed";
    // An unknown key is again answered with false, now on the reopened connection, and no change
    // is announced.
    EXPECT_FALSE(store.attachShortcut("no such key", *sendTooltip.shortcut, ClickShortcutSource::axMenu));
    EXPECT_EQ(announcements(), 0);
}

} // namespace
} // namespace morvane
