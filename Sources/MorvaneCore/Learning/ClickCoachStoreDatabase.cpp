// The click coach store's connection: schema, the in-place column migration, the merge of rows
// filed under older identity keys, the purge of system shell rows and the reads.
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"
#include "MorvaneCore/Storage/LearningDatabase.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <tuple>

namespace morvane {

namespace fs = std::filesystem;
using namespace LearningDatabase;

namespace {

constexpr const char* logCategory = "ClickCoach";

constexpr const char* miningColumns =
    "identity_key, bundle_id, app_name, title, shortcut_desc, click_count, last_clicked_at, last_notified_at, "
    "canonical_bundle_id, role, ax_identifier, normalized_title, key_code, modifier_mask, shortcut_source, action_scope, menu_path";

// The columns added after the table's first layout, in the order they are added.
constexpr std::pair<const char*, const char*> laterColumns[] = {
    {"canonical_bundle_id", "TEXT NOT NULL DEFAULT ''"}, {"role", "TEXT NOT NULL DEFAULT ''"},
    {"ax_identifier", "TEXT NOT NULL DEFAULT ''"},      {"normalized_title", "TEXT NOT NULL DEFAULT ''"},
    {"key_code", "INTEGER"},                             {"modifier_mask", "INTEGER"},
    {"shortcut_source", "TEXT NOT NULL DEFAULT 'none'"}, {"action_scope", "TEXT"},
    {"menu_path", "TEXT NOT NULL DEFAULT ''"},
};

std::string trimmed(std::string_view text) { return PatternText::trimmingWhitespaceAndNewlines(text); }
bool equalsIgnoringCase(std::string_view a, std::string_view b) { return ExclusionText::lowercased(a) == ExclusionText::lowercased(b); }

struct RawMiningRow {
    std::string identityKey, bundleId, appName, title, shortcutDesc;
    std::int64_t clickCount = 0;
    double lastClickedAt = 0;
    std::optional<double> lastNotifiedAt;
    std::string canonicalBundleId, role, axIdentifier, normalizedTitle;
    std::optional<std::int64_t> keyCode, modifierMask;
    ClickShortcutSource shortcutSource = ClickShortcutSource::none;
    std::optional<CloseTargetScope> actionScope;
    std::string menuPath;
};

std::optional<RawMiningRow> readRow(const Statement& row, bool wide) {
    for (int column = 0; column < 5; ++column) {
        if (row.isNull(column)) return std::nullopt;
    }
    RawMiningRow raw;
    raw.identityKey = row.text(0);
    raw.bundleId = row.text(1);
    raw.appName = row.text(2);
    raw.title = row.text(3);
    raw.shortcutDesc = row.text(4);
    raw.clickCount = wide ? row.integer(5) : row.integer32(5);
    raw.lastClickedAt = row.real(6);
    if (!row.isNull(7)) raw.lastNotifiedAt = row.real(7);
    raw.canonicalBundleId = row.text(8);
    raw.role = row.text(9);
    raw.axIdentifier = row.text(10);
    raw.normalizedTitle = row.text(11);
    if (!row.isNull(12)) raw.keyCode = wide ? row.integer(12) : row.integer32(12);
    if (!row.isNull(13)) raw.modifierMask = wide ? row.integer(13) : row.integer32(13);
    raw.shortcutSource = clickShortcutSourceFromString(row.text(14)).value_or(ClickShortcutSource::none);
    raw.actionScope = row.isNull(15) ? std::nullopt : closeTargetScopeFromString(row.text(15));
    raw.menuPath = row.text(16);
    return raw;
}

struct MigrationRow {
    RawMiningRow raw;
    std::string resolvedCanonical;
    std::string resolvedNormTitle;
    std::optional<std::int64_t> resolvedKeyCode, resolvedModifierMask;
    std::optional<CloseTargetScope> resolvedScope;
    bool isNoise = false;
    bool needsBackfillUpdate = false;
};

int titleScoreBase(ClickShortcutSource source) { return 100 * sourcePriority(source); }

void bindOptional(Statement& statement, int index, const std::optional<std::int64_t>& value) {
    if (value) statement.bindInt(index, static_cast<int>(std::clamp<std::int64_t>(*value, INT_MIN, INT_MAX)));
}

} // namespace

struct ClickCoachStore::Core {
    explicit Core(fs::path url) : databaseURL(std::move(url)) {}
    ~Core() { LearningDatabase::close(db); }

    const fs::path databaseURL;
    std::mutex lock; // held for the whole of each operation
    sqlite3* db = nullptr;
    bool schemaReady = false;

    void closeConnection() {
        LearningDatabase::close(db);
        schemaReady = false;
    }

    // With `lock` held.
    sqlite3* ensureDatabase() {
        if (db && schemaReady) return db;
        if (!db) {
            auto opened = LearningDatabase::open(databaseURL, busyTimeoutMilliseconds);
            if (!opened) return nullptr;
            db = *opened;
        }
        // One try: the busy time-out already waits for another writer, and a record of a click
        // is not worth keeping its thread waiting five time-outs over.
        const bool ready = execute(db, "PRAGMA journal_mode=WAL;") &&
                           execute(db, "CREATE TABLE IF NOT EXISTS click_coach_history (suggestion_key TEXT PRIMARY KEY, "
                                       "shown_at REAL NOT NULL);") &&
                           execute(db, "CREATE TABLE IF NOT EXISTS click_shortcut_mining (identity_key TEXT PRIMARY KEY, "
                                       "bundle_id TEXT NOT NULL, app_name TEXT NOT NULL, title TEXT NOT NULL, "
                                       "shortcut_desc TEXT NOT NULL DEFAULT '', click_count INTEGER NOT NULL, "
                                       "last_clicked_at REAL NOT NULL, last_notified_at REAL, "
                                       "canonical_bundle_id TEXT NOT NULL DEFAULT '', role TEXT NOT NULL DEFAULT '', "
                                       "ax_identifier TEXT NOT NULL DEFAULT '', normalized_title TEXT NOT NULL DEFAULT '', "
                                       "key_code INTEGER, modifier_mask INTEGER, shortcut_source TEXT NOT NULL DEFAULT 'none', "
                                       "action_scope TEXT, menu_path TEXT NOT NULL DEFAULT '');") &&
                           migrateColumns();
        if (!ready) {
            closeConnection();
            return nullptr;
        }
        (void)purgeSystemShellChromeRows();
        schemaReady = true;
        return db;
    }

    bool migrateColumns() {
        std::set<std::string> present;
        {
            Statement info(db, "PRAGMA table_info(click_shortcut_mining);");
            if (!info.isValid()) return false;
            while (info.step() == SQLITE_ROW) present.insert(ExclusionText::lowercased(info.text(1)));
        }
        for (const auto& [name, declaration] : laterColumns) {
            if (present.contains(name)) continue;
            if (!execute(db, std::string("ALTER TABLE click_shortcut_mining ADD COLUMN ") + name + " " + declaration + ";")) {
                FenroLog::warning(logCategory, std::string("Migration failed adding column ") + name);
                return false;
            }
        }
        (void)execute(db, "CREATE INDEX IF NOT EXISTS idx_click_shortcut_mining_canonical ON click_shortcut_mining(canonical_bundle_id);");
        return migrateIdentityKeys();
    }

    MigrationRow resolve(RawMiningRow raw) {
        MigrationRow row;
        row.resolvedCanonical = !raw.bundleId.empty() ? ProcessRelationship::canonicalBundleId(raw.bundleId) : raw.canonicalBundleId;
        row.resolvedNormTitle = !raw.normalizedTitle.empty() ? raw.normalizedTitle : ClickCoachStore::normalizeButtonTitle(raw.title);
        row.resolvedKeyCode = raw.keyCode;
        row.resolvedModifierMask = raw.modifierMask;
        if (!(raw.keyCode && raw.modifierMask) && !trimmed(raw.shortcutDesc).empty()) {
            if (const auto parsed = ShortcutParser::parseDesktopText(trimmed(raw.shortcutDesc))) {
                const CanonicalShortcutKey key(*parsed);
                row.resolvedKeyCode = key.keyCode;
                row.resolvedModifierMask = key.modifierMask;
            }
        }
        const auto components = ClickCoachStore::decodeMenuPath(raw.menuPath);
        const bool known = row.resolvedKeyCode && row.resolvedModifierMask;
        // A shortcut with no stored scope gets the one its application's close shortcuts and the
        // element's title give it; a key code or mask out of their ranges names no shortcut.
        row.resolvedScope = raw.actionScope;
        if (known && !raw.actionScope && *row.resolvedKeyCode >= 0 && *row.resolvedKeyCode <= 65535 && *row.resolvedModifierMask >= 0 &&
            !row.resolvedCanonical.empty()) {
            const CanonicalShortcutKey key(static_cast<std::uint16_t>(*row.resolvedKeyCode), static_cast<std::uint32_t>(*row.resolvedModifierMask));
            row.resolvedScope = ShortcutSuggestionEngine::inferredCloseScope(key, row.resolvedCanonical, std::nullopt, components,
                                                                             std::string_view(raw.title));
        }
        const bool hasShortcut = known || !trimmed(raw.shortcutDesc).empty();
        row.isNoise = ClickCoachStore::isNoiseElement(raw.title, raw.appName, raw.role, raw.shortcutSource, row.resolvedScope, components,
                                                      hasShortcut);
        row.needsBackfillUpdate = !row.isNoise && (row.resolvedCanonical != raw.canonicalBundleId ||
                                                   row.resolvedNormTitle != raw.normalizedTitle || row.resolvedKeyCode != raw.keyCode ||
                                                   row.resolvedModifierMask != raw.modifierMask || row.resolvedScope != raw.actionScope);
        row.raw = std::move(raw);
        return row;
    }

    // Fills what older versions left empty and merges rows of one command of one application
    // under the mapped identity key, in one transaction: a failure leaves the table as it was.
    bool migrateIdentityKeys() {
        Transaction transaction(db, "BEGIN IMMEDIATE;");
        if (!transaction.began()) return false;
        std::vector<MigrationRow> rows;
        {
            Statement select(db, std::string("SELECT ") + miningColumns + " FROM click_shortcut_mining;");
            if (!select.isValid()) return false;
            int rc;
            while ((rc = select.step()) == SQLITE_ROW) {
                if (auto raw = readRow(select, false)) rows.push_back(resolve(std::move(*raw)));
            }
            if (rc != SQLITE_DONE) return false;
        }
        using CollisionKey = std::tuple<std::string, std::int64_t, std::int64_t, std::string>;
        std::vector<const MigrationRow*> updates;
        std::map<CollisionKey, std::vector<const MigrationRow*>> groups;
        std::vector<CollisionKey> groupOrder;
        for (const auto& row : rows) {
            if (row.isNoise) continue;
            const bool groupable = row.resolvedKeyCode && row.resolvedModifierMask && *row.resolvedKeyCode >= 0 &&
                                   *row.resolvedKeyCode < 65536 && *row.resolvedModifierMask >= 0 &&
                                   *row.resolvedModifierMask <= 4294967295LL && !row.resolvedCanonical.empty();
            if (!groupable) {
                if (row.needsBackfillUpdate) updates.push_back(&row);
                continue;
            }
            CollisionKey key{ExclusionText::lowercased(row.resolvedCanonical), *row.resolvedKeyCode, *row.resolvedModifierMask,
                             row.resolvedScope ? std::string(toString(*row.resolvedScope)) : std::string()};
            auto [at, inserted] = groups.try_emplace(key);
            if (inserted) groupOrder.push_back(key);
            at->second.push_back(&row);
        }
        std::vector<std::pair<CollisionKey, std::vector<const MigrationRow*>>> merges;
        for (const auto& key : groupOrder) {
            auto& members = groups[key];
            if (members.size() == 1) {
                if (members.front()->needsBackfillUpdate) updates.push_back(members.front());
            } else {
                merges.emplace_back(key, members);
            }
        }
        if (!updates.empty()) {
            Statement update(db, "UPDATE click_shortcut_mining SET canonical_bundle_id = ?, normalized_title = ?, key_code = ?, "
                                 "modifier_mask = ?, action_scope = ? WHERE identity_key = ?;");
            if (!update.isValid()) return false;
            for (const MigrationRow* row : updates) {
                update.reset();
                update.bind(1, row->resolvedCanonical).bind(2, row->resolvedNormTitle);
                if (row->resolvedKeyCode && row->resolvedModifierMask) {
                    bindOptional(update, 3, row->resolvedKeyCode);
                    bindOptional(update, 4, row->resolvedModifierMask);
                }
                if (row->resolvedScope) update.bind(5, toString(*row->resolvedScope));
                update.bind(6, row->raw.identityKey);
                if (!update.run()) return false;
            }
        }
        if (!merges.empty()) {
            Statement remove(db, "DELETE FROM click_shortcut_mining WHERE identity_key = ?;");
            Statement insert(db, std::string("INSERT OR REPLACE INTO click_shortcut_mining (") + miningColumns +
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
            if (!remove.isValid() || !insert.isValid()) return false;
            for (const auto& [key, members] : merges) {
                if (!writeMerge(key, members, remove, insert)) return false;
            }
        }
        return transaction.commit().has_value();
    }

    template <typename Key>
    bool writeMerge(const Key& key, const std::vector<const MigrationRow*>& members, Statement& remove, Statement& insert) {
        const auto& [canonicalLower, keyCode, mask, scopeRaw] = key;
        std::string canonical;
        for (const auto* m : members) {
            if (equalsIgnoringCase(m->raw.bundleId, m->resolvedCanonical)) {
                canonical = m->resolvedCanonical;
                break;
            }
        }
        if (canonical.empty()) {
            for (const auto* m : members) {
                if (!m->resolvedCanonical.empty()) {
                    canonical = m->resolvedCanonical;
                    break;
                }
            }
        }
        if (canonical.empty()) canonical = canonicalLower;
        std::optional<CloseTargetScope> scope;
        for (const auto* m : members) {
            if (m->resolvedScope) {
                scope = m->resolvedScope;
                break;
            }
        }
        const std::string identity = ClickCoachStore::mappedIdentityKey(canonical, static_cast<std::uint16_t>(keyCode),
                                                                        static_cast<std::uint32_t>(mask), scope);
        std::int64_t clicks = 0;
        double lastClicked = members.front()->raw.lastClickedAt;
        std::optional<double> lastNotified;
        ClickShortcutSource source = ClickShortcutSource::none;
        for (const auto* m : members) {
            clicks += std::max<std::int64_t>(0, m->raw.clickCount);
            lastClicked = std::max(lastClicked, m->raw.lastClickedAt);
            if (m->raw.lastNotifiedAt) lastNotified = std::max(lastNotified.value_or(*m->raw.lastNotifiedAt), *m->raw.lastNotifiedAt);
            if (sourcePriority(m->raw.shortcutSource) > sourcePriority(source)) source = m->raw.shortcutSource;
        }
        std::string menuPath;
        std::size_t pathComponents = 0, pathLength = 0;
        for (const auto* m : members) {
            const std::string text = trimmed(m->raw.menuPath);
            if (text.empty()) continue;
            const std::size_t count = ClickCoachStore::decodeMenuPath(text).size();
            const std::size_t length = PatternText::characterCount(text);
            if (menuPath.empty() || count > pathComponents || (count == pathComponents && length > pathLength)) {
                menuPath = text;
                pathComponents = count;
                pathLength = length;
            }
        }
        const auto components = ClickCoachStore::decodeMenuPath(menuPath);
        const std::string leaf = components.empty() ? std::string() : components.back();
        const std::string leafMatching = AppMenuCommandCatalog::normalizeTitleForMatching(ClickCoachStore::cleanDisplayTitle(leaf));
        std::string title;
        long long bestScore = -1;
        double bestClicked = 0;
        for (const auto* m : members) {
            const std::string cleaned = ClickCoachStore::cleanDisplayTitle(m->raw.title);
            if (cleaned.empty()) continue;
            const bool generic = ClickCoachStore::isGenericTitle(cleaned);
            long long score = titleScoreBase(m->raw.shortcutSource);
            if (!generic) score += 1000 + std::min<long long>(80, 2 * static_cast<long long>(PatternText::characterCount(cleaned)));
            if (!leafMatching.empty() && leafMatching == AppMenuCommandCatalog::normalizeTitleForMatching(cleaned)) score += 250;
            if (score > bestScore || (score == bestScore && m->raw.lastClickedAt > bestClicked)) {
                bestScore = score;
                bestClicked = m->raw.lastClickedAt;
                title = cleaned;
            }
        }
        if (bestScore < 0) title = ClickCoachStore::cleanDisplayTitle(leaf);
        std::string bundle;
        for (const auto* m : members) {
            if (equalsIgnoringCase(m->raw.bundleId, canonical)) {
                bundle = m->raw.bundleId;
            } else if (!(equalsIgnoringCase(bundle, canonical) || !bundle.empty())) {
                bundle = m->raw.bundleId;
            }
        }
        std::vector<const MigrationRow*> byPreference(members.begin(), members.end());
        std::stable_sort(byPreference.begin(), byPreference.end(), [&](const MigrationRow* a, const MigrationRow* b) {
            const bool aHost = equalsIgnoringCase(a->raw.bundleId, canonical), bHost = equalsIgnoringCase(b->raw.bundleId, canonical);
            if (aHost != bHost) return aHost;
            return a->raw.lastClickedAt > b->raw.lastClickedAt;
        });
        std::string appName = canonical;
        for (const auto* m : byPreference) {
            if (!trimmed(m->raw.appName).empty()) {
                appName = m->raw.appName;
                break;
            }
        }
        std::string role, axIdentifier, shortcutDesc;
        for (const auto* m : members) {
            if (m->raw.role == "AXMenuItem") role = "AXMenuItem";
        }
        for (const auto* m : members) {
            if (role.empty() && !m->raw.role.empty()) role = m->raw.role;
            if (axIdentifier.empty() && !m->raw.axIdentifier.empty()) axIdentifier = m->raw.axIdentifier;
            if (shortcutDesc.empty() && !trimmed(m->raw.shortcutDesc).empty()) shortcutDesc = m->raw.shortcutDesc;
        }
        if (shortcutDesc.empty()) {
            const CanonicalShortcutKey key(static_cast<std::uint16_t>(keyCode), static_cast<std::uint32_t>(mask));
            const auto action = key.shortcutAction();
            shortcutDesc = action ? action->desktopText() : shortcutDisplayText(key);
        }
        for (const auto* m : members) {
            remove.reset();
            if (!remove.bind(1, m->raw.identityKey).run()) return false;
        }
        insert.reset();
        insert.bind(1, identity)
            .bind(2, bundle)
            .bind(3, appName)
            .bind(4, title)
            .bind(5, shortcutDesc)
            .bindInt(6, static_cast<int>(std::min<std::int64_t>(clicks, INT_MAX)))
            .bind(7, lastClicked);
        if (lastNotified) insert.bind(8, *lastNotified);
        insert.bind(9, canonical)
            .bind(10, role)
            .bind(11, axIdentifier)
            .bind(12, ClickCoachStore::normalizeButtonTitle(title))
            .bindInt(13, static_cast<int>(keyCode))
            .bindInt(14, static_cast<int>(std::min<std::int64_t>(mask, INT_MAX)))
            .bind(15, toString(source));
        if (scope) insert.bind(16, toString(*scope));
        insert.bind(17, menuPath);
        return insert.run();
    }

    int purgeSystemShellChromeRows() {
        std::vector<std::string> marked;
        {
            Statement rows(db, "SELECT identity_key, bundle_id, canonical_bundle_id FROM click_shortcut_mining;");
            if (!rows.isValid()) return 0;
            while (rows.step() == SQLITE_ROW) {
                if (rows.isNull(0)) continue;
                const std::string bundle = trimmed(rows.text(1)), canonical = trimmed(rows.text(2));
                const bool shell = !bundle.empty() ? SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(bundle)) ||
                                                         (!canonical.empty() && SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(canonical)))
                                                   : !canonical.empty() && SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(canonical));
                if (shell) marked.push_back(rows.text(0));
            }
        }
        if (marked.empty()) return 0;
        Transaction transaction(db, "BEGIN IMMEDIATE;");
        if (!transaction.began()) return 0;
        Statement remove(db, "DELETE FROM click_shortcut_mining WHERE identity_key = ?;");
        if (!remove.isValid()) return 0;
        int deleted = 0;
        for (const auto& key : marked) {
            remove.reset();
            if (!remove.bind(1, key).run()) return 0;
            deleted += sqlite3_changes(db);
        }
        return transaction.commit() ? deleted : 0;
    }
};

ClickCoachStore& ClickCoachStore::shared() {
    static auto* store = new ClickCoachStore(RuntimeStorage::dataDirectory() / "settings.sqlite3");
    return *store;
}

ClickCoachStore::ClickCoachStore(fs::path databaseURL) : core_(std::make_shared<Core>(std::move(databaseURL))) {
    std::weak_ptr<Core> weak = core_;
    DatabaseConnectionRegistry::registerStore(DatabaseConnectionRegistry::Rank::clickCoach, [weak](const fs::path& file) {
        auto core = weak.lock();
        if (!core) return false;
        if (!file.empty() && sameFile(file, core->databaseURL)) {
            std::scoped_lock guard(core->lock);
            core->closeConnection();
        }
        return true;
    });
}

ClickCoachStore::~ClickCoachStore() = default;

std::vector<ShortcutMiningRecord> ClickCoachStore::getMiningRecords(MiningRecordFilter filter, bool includeNoise, std::optional<int> limit) {
    std::vector<ShortcutMiningRecord> out;
    std::scoped_lock guard(core_->lock);
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
    sqlite3* db = core_->ensureDatabase();
    if (!db) return out;
    std::string sql = std::string("SELECT ") + miningColumns + " FROM click_shortcut_mining";
    // A row counts as mapped by its chord or, where no chord was stored, by a shortcut text.
    if (filter == MiningRecordFilter::mappedOnly) {
        sql += " WHERE (key_code IS NOT NULL AND modifier_mask IS NOT NULL) OR length(trim(coalesce(shortcut_desc, ''))) > 0";
    }
    if (filter == MiningRecordFilter::unmappedOnly) {
        sql += " WHERE (key_code IS NULL OR modifier_mask IS NULL) AND length(trim(coalesce(shortcut_desc, ''))) = 0";
    }
    sql += " ORDER BY click_count DESC, last_clicked_at DESC;";
    Statement rows(db, sql);
    if (!rows.isValid()) {
        core_->closeConnection();
        return out;
    }
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
        auto raw = readRow(rows, true);
        if (!raw) continue;
        if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(trimmed(raw->bundleId))) ||
            SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(trimmed(raw->canonicalBundleId)))) {
            continue;
        }
        ShortcutMiningRecord record{raw->identityKey, raw->bundleId, raw->appName,  raw->title,       raw->shortcutDesc,
                                    raw->clickCount,  raw->lastClickedAt, raw->lastNotifiedAt, "", raw->role, std::nullopt,
                                    "",               raw->keyCode, raw->modifierMask, raw->shortcutSource, raw->actionScope,
                                    decodeMenuPath(raw->menuPath)};
        auto made = ShortcutMiningRecord::make(std::move(record), raw->canonicalBundleId, raw->axIdentifier, raw->normalizedTitle);
        if (!includeNoise && made.isNoiseRecord()) continue;
        out.push_back(std::move(made));
        if (limit && *limit >= 1 && out.size() >= static_cast<std::size_t>(*limit)) return out;
    }
    if (rc != SQLITE_DONE) {
        core_->closeConnection();
        out.clear();
    }
    return out;
}

int ClickCoachStore::pruneSystemShellChromeRecords() {
    std::scoped_lock guard(core_->lock);
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
    if (!core_->ensureDatabase()) return 0;
    return core_->purgeSystemShellChromeRows();
}

bool ClickCoachStore::clearHistory() {
    {
        std::scoped_lock guard(core_->lock);
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        sqlite3* db = core_->ensureDatabase();
        if (!db) return false;
        const bool cleared = sqlite3_exec(db, "BEGIN; DELETE FROM click_coach_history; DELETE FROM click_shortcut_mining; COMMIT;", nullptr,
                                          nullptr, nullptr) == SQLITE_OK;
        if (!cleared) {
            // A connection left inside a failed transaction is not used again: the next operation
            // opens the file afresh.
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            core_->closeConnection();
            return false;
        }
    }
    postDidChange();
    return true;
}

void ClickCoachStore::resetConnectionIfMatching(const fs::path& databaseFile) {
    if (!sameFile(databaseFile, core_->databaseURL)) return;
    std::scoped_lock guard(core_->lock);
    core_->closeConnection();
}

} // namespace morvane

// ---- Coach hints and click recording ------------------------------------------------------------

namespace morvane {

namespace {

std::string preferredTitle(const std::string& storedRaw, const std::string& newRaw, ClickShortcutSource storedSource,
                           ClickShortcutSource newSource) {
    const std::string stored = ClickCoachStore::cleanDisplayTitle(storedRaw);
    const std::string fresh = ClickCoachStore::cleanDisplayTitle(newRaw);
    if (fresh.empty()) return stored;
    if (stored.empty()) return fresh;
    const bool storedGeneric = ClickCoachStore::isGenericTitle(stored), freshGeneric = ClickCoachStore::isGenericTitle(fresh);
    if (storedGeneric != freshGeneric) return storedGeneric ? fresh : stored;
    const std::string a = AppMenuCommandCatalog::normalizeTitleForMatching(stored);
    const std::string b = AppMenuCommandCatalog::normalizeTitleForMatching(fresh);
    if (a == b) return fresh;
    const std::size_t lengthA = PatternText::characterCount(a), lengthB = PatternText::characterCount(b);
    if (lengthB < lengthA && a.find(b) != std::string::npos) return stored;
    if (lengthA < lengthB && b.find(a) != std::string::npos) return fresh;
    return sourcePriority(newSource) >= sourcePriority(storedSource) ? fresh : stored;
}

} // namespace

bool ClickCoachStore::shouldShow(std::string_view key, double cooldown, double now) {
    std::scoped_lock guard(core_->lock);
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
    sqlite3* db = core_->ensureDatabase();
    if (!db) return false;
    Statement select(db, "SELECT shown_at FROM click_coach_history WHERE suggestion_key = ? LIMIT 1;");
    if (!select.bind(1, identityDigest(key)).bindingsOK()) {
        core_->closeConnection();
        return false;
    }
    const int rc = select.step();
    if (rc == SQLITE_ROW) return now - select.real(0) >= cooldown;
    if (rc != SQLITE_DONE) {
        core_->closeConnection();
        return false;
    }
    return true;
}

void ClickCoachStore::markShown(std::string_view key, double now) {
    std::scoped_lock guard(core_->lock);
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
    sqlite3* db = core_->ensureDatabase();
    if (!db) return;
    Statement upsert(db, "INSERT INTO click_coach_history (suggestion_key, shown_at) VALUES (?, ?)\n"
                         "ON CONFLICT(suggestion_key) DO UPDATE SET shown_at = excluded.shown_at;");
    if (!upsert.bind(1, identityDigest(key)).bind(2, now).bindingsOK()) {
        core_->closeConnection();
        return;
    }
    if (const int rc = upsert.step(); rc != SQLITE_DONE) {
        core_->closeConnection();
        FenroLog::warning(logCategory, "markShown 写入失败（sqlite3_step=" + std::to_string(rc) + "），冷却记录未更新");
    }
}

ClickMiningRecordResult ClickCoachStore::recordButtonClick(const PassiveClickAction& click, int threshold, bool allowDiscoveryNotification,
                                                           double cooldown, double now) {
    const std::string bundle = trimmed(click.bundleIdentifier);
    if (!click.isInteractive || bundle.empty() || SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(bundle))) return {};
    // Opening a menu runs nothing: the command picked from it is what counts.
    if (click.opensMenu) return {};
    std::optional<ShortcutAction> shortcut = click.shortcut;
    bool fromEquivalent = false;
    if (!shortcut && click.windowAction == WindowActionType::closeWindow && click.equivalentMenuShortcut) {
        shortcut = click.equivalentMenuShortcut;
        fromEquivalent = true;
    }
    std::optional<CloseTargetScope> scope = click.actionScope;
    if (!scope && click.windowAction == WindowActionType::closeWindow) scope = CloseTargetScope::windowOrWorkspace;
    if (!scope && click.windowAction == WindowActionType::closeAll) scope = CloseTargetScope::allWindows;
    std::optional<std::string> identifier;
    if (click.identifier && !trimmed(*click.identifier).empty()) identifier = trimmed(*click.identifier);

    struct Mined {
        std::string title;
        ClickShortcutSource source = ClickShortcutSource::none;
        bool allowNotification = false;
    } mined;
    if (shortcut) {
        mined.source = click.shortcutSource != ClickShortcutSource::none ? click.shortcutSource
                       : fromEquivalent                                   ? ClickShortcutSource::inferredTrafficLight
                                                                          : ClickShortcutSource::axMenu;
        mined.title = cleanDisplayTitle(click.title);
        if (mined.title.empty()) {
            mined.title = scope ? AppCloseCapability::resolve(std::optional<std::string_view>(bundle)).displayTitle(*scope)
                                : shortcut->desktopText();
        }
        if (isNoiseElement(mined.title, click.appName, click.role, mined.source, scope, click.menuPath, true)) return {};
        mined.allowNotification = allowDiscoveryNotification;
    } else {
        const std::string cleaned = cleanDisplayTitle(click.title);
        const std::string normalized = normalizeButtonTitle(cleaned);
        const bool noisy = !cleaned.empty() && isNoiseElement(cleaned, click.appName, click.role, ClickShortcutSource::none, scope,
                                                              click.menuPath, false);
        if (!normalized.empty() && !noisy) {
            mined.title = cleaned;
        } else if (identifier) {
            mined.title = *identifier;
        } else {
            return {};
        }
    }

    const std::string canonical = ProcessRelationship::canonicalBundleId(bundle);
    if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(canonical))) return {};
    const std::string normalizedTitle = normalizeButtonTitle(cleanDisplayTitle(mined.title));
    const std::string menuPath = encodeMenuPath(click.menuPath);
    std::optional<CanonicalShortcutKey> key;
    if (shortcut) key.emplace(*shortcut);
    ClickMiningRecordResult result;
    result.identityKey = key ? mappedIdentityKey(canonical, key->keyCode, key->modifierMask, scope)
                             : unmappedIdentityKey(canonical, click.role, identifier, normalizedTitle, scope);
    result.isMapped = key.has_value();
    {
        std::scoped_lock guard(core_->lock);
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        sqlite3* db = core_->ensureDatabase();
        if (!db) return result;
        std::string storedBundle, storedName, storedTitle, storedRole, storedIdentifier, storedMenuPath;
        std::int64_t storedCount = 0;
        std::optional<double> lastNotified;
        ClickShortcutSource storedSource = ClickShortcutSource::none;
        {
            Statement select(db, "SELECT bundle_id, app_name, title, click_count, last_notified_at, role, ax_identifier, "
                                 "shortcut_source, menu_path FROM click_shortcut_mining WHERE identity_key = ? LIMIT 1;");
            const int rc = select.bind(1, result.identityKey).step();
            if (rc == SQLITE_ROW) {
                storedBundle = select.text(0);
                storedName = select.text(1);
                storedTitle = select.text(2);
                storedCount = select.integer(3);
                if (!select.isNull(4)) lastNotified = select.real(4);
                storedRole = select.text(5);
                storedIdentifier = select.text(6);
                storedSource = clickShortcutSourceFromString(select.text(7)).value_or(ClickShortcutSource::none);
                storedMenuPath = select.text(8);
            } else if (rc != SQLITE_DONE) {
                core_->closeConnection(); // an unreadable row is not overwritten with a count of 1
                return result;
            }
        }
        result.count = storedCount + 1;
        result.shouldNotify = key && mined.allowNotification && result.count >= std::max(threshold, 1) &&
                              (!lastNotified || now - *lastNotified >= cooldown);
        const std::string bundleValue = equalsIgnoringCase(bundle, canonical) ? bundle : !storedBundle.empty() ? storedBundle : bundle;
        const std::string nameValue = !trimmed(click.appName).empty() ? click.appName : !storedName.empty() ? storedName : canonical;
        const std::string titleValue = preferredTitle(storedTitle, mined.title, storedSource, mined.source);
        const ClickShortcutSource sourceValue = !key ? ClickShortcutSource::none
                                                : sourcePriority(storedSource) > sourcePriority(mined.source) ? storedSource
                                                                                                               : mined.source;
        Statement upsert(db, std::string("INSERT INTO click_shortcut_mining (") + miningColumns +
                                 ") VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                 "ON CONFLICT(identity_key) DO UPDATE SET bundle_id = excluded.bundle_id, app_name = excluded.app_name, "
                                 "title = excluded.title, shortcut_desc = excluded.shortcut_desc, click_count = excluded.click_count, "
                                 "last_clicked_at = excluded.last_clicked_at, canonical_bundle_id = excluded.canonical_bundle_id, "
                                 "role = excluded.role, ax_identifier = excluded.ax_identifier, "
                                 "normalized_title = excluded.normalized_title, key_code = excluded.key_code, "
                                 "modifier_mask = excluded.modifier_mask, shortcut_source = excluded.shortcut_source, "
                                 "action_scope = coalesce(excluded.action_scope, click_shortcut_mining.action_scope), "
                                 "menu_path = excluded.menu_path;");
        upsert.bind(1, result.identityKey)
            .bind(2, bundleValue)
            .bind(3, nameValue)
            .bind(4, titleValue)
            .bind(5, shortcut ? shortcut->desktopText() : std::string()) // as this desktop writes it: "Ctrl+N"
            .bindInt(6, static_cast<int>(std::min<std::int64_t>(result.count, INT_MAX)))
            .bind(7, now)
            .bind(8, canonical)
            .bind(9, !click.role.empty() ? click.role : storedRole)
            .bind(10, identifier ? *identifier : storedIdentifier)
            .bind(11, normalizeButtonTitle(titleValue));
        if (key) {
            const CanonicalShortcutKey bound = *key;
            upsert.bindInt(12, bound.keyCode).bindInt(13, static_cast<int>(bound.modifierMask));
        }
        upsert.bind(14, toString(sourceValue));
        if (scope) upsert.bind(15, toString(*scope));
        upsert.bind(16, !menuPath.empty() ? menuPath : storedMenuPath);
        if (!upsert.run()) {
            core_->closeConnection();
            result.shouldNotify = false;
            return result;
        }
        result.recorded = true;
    }
    postDidChange();
    return result;
}

namespace {

std::optional<RawMiningRow> fetchRawRow(sqlite3* db, std::string_view identityKey, bool& failed) {
    Statement select(db, std::string("SELECT ") + miningColumns + " FROM click_shortcut_mining WHERE identity_key = ? LIMIT 1;");
    const int rc = select.bind(1, identityKey).step();
    if (rc == SQLITE_ROW) return readRow(select, true);
    failed = rc != SQLITE_DONE;
    return std::nullopt;
}

enum class AttachOutcome { attached, noRow, failed };

// With the transaction open: re-keys the row under the shortcut's mapped identity, or folds it
// into the row that already stands for that shortcut.
AttachOutcome attachInTransaction(sqlite3* db, std::string_view identityKey, const ShortcutAction& shortcut, ClickShortcutSource source) {
    bool failed = false;
    const auto row = fetchRawRow(db, identityKey, failed);
    if (!row) return failed ? AttachOutcome::failed : AttachOutcome::noRow;
    const std::string canonical =
        !trimmed(row->canonicalBundleId).empty() ? row->canonicalBundleId : ProcessRelationship::canonicalBundleId(row->bundleId);
    const CanonicalShortcutKey key(shortcut);
    const std::string newKey = ClickCoachStore::mappedIdentityKey(canonical, key.keyCode, key.modifierMask, row->actionScope);
    std::optional<RawMiningRow> target;
    if (newKey != identityKey) {
        target = fetchRawRow(db, newKey, failed);
        if (failed) return AttachOutcome::failed;
    }
    if (!target) {
        Statement update(db, "UPDATE click_shortcut_mining SET identity_key = ?, shortcut_desc = ?, canonical_bundle_id = ?, "
                             "key_code = ?, modifier_mask = ?, shortcut_source = ? WHERE identity_key = ?;");
        return update.bind(1, newKey)
                       .bind(2, shortcut.desktopText())
                       .bind(3, canonical)
                       .bindInt(4, key.keyCode)
                       .bindInt(5, static_cast<int>(key.modifierMask))
                       .bind(6, toString(source))
                       .bind(7, identityKey)
                       .run()
                   ? AttachOutcome::attached
                   : AttachOutcome::failed;
    }
    // Another row already stands for this shortcut: the clicks join it, and what it lacks comes
    // from the row that goes.
    const auto either = [](const std::string& kept, const std::string& other) { return !kept.empty() ? kept : other; };
    const std::string bundle = equalsIgnoringCase(row->bundleId, canonical) ? row->bundleId : either(target->bundleId, row->bundleId);
    const std::string title = preferredTitle(target->title, row->title, ClickShortcutSource::none, ClickShortcutSource::none);
    std::optional<double> notified = target->lastNotifiedAt ? target->lastNotifiedAt : row->lastNotifiedAt;
    if (target->lastNotifiedAt && row->lastNotifiedAt) notified = std::max(*target->lastNotifiedAt, *row->lastNotifiedAt);
    const ClickShortcutSource kept = sourcePriority(target->shortcutSource) > sourcePriority(source) ? target->shortcutSource : source;
    Statement merge(db, "UPDATE click_shortcut_mining SET bundle_id = ?, app_name = ?, title = ?, shortcut_desc = ?, click_count = ?, "
                        "last_clicked_at = ?, last_notified_at = ?, canonical_bundle_id = ?, role = ?, ax_identifier = ?, "
                        "normalized_title = ?, key_code = ?, modifier_mask = ?, shortcut_source = ?, menu_path = ? "
                        "WHERE identity_key = ?;");
    merge.bind(1, bundle)
        .bind(2, either(target->appName, row->appName))
        .bind(3, title)
        .bind(4, shortcut.desktopText())
        .bindInt(5, static_cast<int>(std::min<std::int64_t>(target->clickCount + row->clickCount, INT_MAX)))
        .bind(6, std::max(target->lastClickedAt, row->lastClickedAt));
    if (notified) merge.bind(7, *notified);
    merge.bind(8, canonical)
        .bind(9, either(target->role, row->role))
        .bind(10, either(target->axIdentifier, row->axIdentifier))
        .bind(11, ClickCoachStore::normalizeButtonTitle(title))
        .bindInt(12, key.keyCode)
        .bindInt(13, static_cast<int>(key.modifierMask))
        .bind(14, toString(kept))
        .bind(15, either(target->menuPath, row->menuPath))
        .bind(16, newKey);
    Statement remove(db, "DELETE FROM click_shortcut_mining WHERE identity_key = ?;");
    return merge.run() && remove.bind(1, identityKey).run() ? AttachOutcome::attached : AttachOutcome::failed;
}

} // namespace

bool ClickCoachStore::attachShortcut(std::string_view identityKey, const ShortcutAction& shortcut, ClickShortcutSource source) {
    if (identityKey.empty()) return false;
    {
        std::scoped_lock guard(core_->lock);
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        sqlite3* db = core_->ensureDatabase();
        if (!db) return false;
        AttachOutcome outcome = AttachOutcome::failed;
        {
            Transaction transaction(db, "BEGIN IMMEDIATE;");
            if (transaction.began()) {
                outcome = attachInTransaction(db, identityKey, shortcut, source);
                if (outcome == AttachOutcome::attached && !transaction.commit()) outcome = AttachOutcome::failed;
            }
        } // rolled back here unless committed
        if (outcome == AttachOutcome::failed) core_->closeConnection();
        if (outcome != AttachOutcome::attached) return false;
    }
    postDidChange();
    return true;
}

bool ClickCoachStore::deleteRecord(std::string_view identityKey) {
    if (identityKey.empty()) return false;
    bool deleted = false;
    {
        std::scoped_lock guard(core_->lock);
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        sqlite3* db = core_->ensureDatabase();
        if (!db) return false;
        Statement remove(db, "DELETE FROM click_shortcut_mining WHERE identity_key = ?;");
        if (!remove.bind(1, identityKey).run()) {
            core_->closeConnection();
            return false;
        }
        deleted = sqlite3_changes(db) > 0;
    }
    if (deleted) postDidChange();
    return deleted;
}

void ClickCoachStore::markShortcutNotified(std::string_view identityKey, double now) {
    if (identityKey.empty()) return;
    std::scoped_lock guard(core_->lock);
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
    sqlite3* db = core_->ensureDatabase();
    if (!db) return;
    Statement update(db, "UPDATE click_shortcut_mining SET last_notified_at = ? WHERE identity_key = ?;");
    if (!update.bind(1, now).bind(2, identityKey).run()) core_->closeConnection();
}

void ClickCoachStore::postDidChange() const {
    std::weak_ptr<Core> weak = core_;
    platform::MainLoop::shared().post([weak] {
        if (auto core = weak.lock()) platform::NotificationCenter::defaultCenter().post(didChangeNotification, core->databaseURL.string());
    });
}

} // namespace morvane
