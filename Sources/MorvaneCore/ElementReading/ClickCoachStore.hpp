#pragma once

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One mined element as stored: how often it was clicked, the shortcut that does the same (when
// one is known), where that shortcut was found, what a close command closes, its menu path.
struct ShortcutMiningRecord {
    std::string identityKey;
    std::string bundleId;
    std::string appName;
    std::string title;
    std::string shortcutDesc;
    std::int64_t clickCount = 0;
    double lastClickedAt = 0;
    std::optional<double> lastNotifiedAt;
    std::string canonicalBundleId;
    std::string role;
    std::optional<std::string> axIdentifier; // trimmed; none when blank
    std::string normalizedTitle;
    std::optional<std::int64_t> keyCode;
    std::optional<std::int64_t> modifierMask;
    ClickShortcutSource shortcutSource = ClickShortcutSource::none;
    std::optional<CloseTargetScope> actionScope;
    std::vector<std::string> menuPath;
    bool operator==(const ShortcutMiningRecord&) const = default;

    // Completes the three derived fields: a blank canonical identifier folds from the bundle
    // identifier, a blank accessibility identifier is none, a blank normalized title is made from
    // the title.
    static ShortcutMiningRecord make(ShortcutMiningRecord fields, std::optional<std::string> canonicalBundleId,
                                     std::optional<std::string> axIdentifier, std::optional<std::string> normalizedTitle);

    // A stored chord in range, else a non-blank shortcut text.
    bool hasShortcut() const;
    // The stored chord when in range, else the shortcut text as parsed; none otherwise.
    std::optional<ShortcutAction> resolvedShortcutAction() const;
    std::optional<CanonicalShortcutKey> canonicalShortcutKey() const;
    // The noise rule over the record's own fields.
    bool isNoiseRecord() const;
    bool isLikelyLegacyNoise() const { return isNoiseRecord(); }
};

enum class MiningRecordFilter { all, mappedOnly, unmappedOnly };

// What recording one click did.
struct ClickMiningRecordResult {
    std::string identityKey; // empty when the click was ignored
    std::int64_t count = 0;  // the row's count after the click
    bool shouldNotify = false;
    bool isMapped = false;
    bool recorded = false;
    bool operator==(const ClickMiningRecordResult&) const = default;
};

struct PassiveClickAction;

// The clicks the user makes on other applications' elements (`click_shortcut_mining`) and when
// each coaching hint was last shown (`click_coach_history`), in the configuration database file
// on a connection of the store's own. One lock is held for the whole of each operation. Opening
// brings an older table to the current columns in place and merges rows filed under older
// identity keys, then removes rows of the system shell.
class ClickCoachStore {
public:
    static constexpr int busyTimeoutMilliseconds = 2000;
    // Posted on the main loop after stored data changed; object the database path.
    static constexpr const char* didChangeNotification = "FenroClickCoachStoreDidChange";

    static ClickCoachStore& shared();
    explicit ClickCoachStore(std::filesystem::path databaseURL); // touches no file
    ~ClickCoachStore();
    ClickCoachStore(const ClickCoachStore&) = delete;
    ClickCoachStore& operator=(const ClickCoachStore&) = delete;

    // ---- Coach hints ------------------------------------------------------------------------
    // Whether the hint of `key` may show: never shown, or last shown at least `cooldown` ago.
    // Keys are stored only as their digest.
    bool shouldShow(std::string_view key, double cooldown, double now);
    void markShown(std::string_view key, double now);

    // ---- Click mining -------------------------------------------------------------------------
    // Counts one interactive click on another application's element under its identity (mapped
    // when the click carries a shortcut). `shouldNotify` asks the caller for a discovery
    // notification: a mapped row at the threshold (at least 1) and past the cooldown since the
    // last one. Noise, system shell surfaces and untitled elements leave no trace.
    ClickMiningRecordResult recordButtonClick(const PassiveClickAction& click, int threshold, bool allowDiscoveryNotification,
                                              double cooldown, double now);
    // The discovery notification for the row was shown.
    void markShortcutNotified(std::string_view identityKey, double now);

    // Gives a clicked button its shortcut, in one transaction: the record takes the mapped
    // identity of that shortcut, and is folded into the record that already has it.
    bool attachShortcut(std::string_view identityKey, const ShortcutAction& shortcut, ClickShortcutSource source);
    // Removes one mined record; true when a row went (then the change is announced).
    bool deleteRecord(std::string_view identityKey);
    // The mined records, most clicked first, ties by the latest click. Rows kept from before the
    // noise rule still sit in the table: `includeNoise` false leaves them out. A limit of at least
    // 1 stops at that many records; none, 0 or less means all. Empty when the file cannot be opened.
    std::vector<ShortcutMiningRecord> getMiningRecords(MiningRecordFilter filter = MiningRecordFilter::all, bool includeNoise = true,
                                                       std::optional<int> limit = std::nullopt);
    // Deletes the rows of system shell surfaces; how many went.
    int pruneSystemShellChromeRecords();
    // Forgets every mined click and every shown hint; false when the file could not be changed.
    bool clearHistory();
    void resetConnectionIfMatching(const std::filesystem::path& databaseFile);

    // ---- Titles, identity keys and the noise rule (pure, any thread) --------------------------
    // No-break spaces and tabs become spaces, the text is trimmed, then trailing count badges
    // ("Inbox (3)", "Changes - 2 files") are stripped, in at most two passes. When nothing would
    // be left, the trimmed title comes back.
    static std::string cleanDisplayTitle(std::string_view title);
    // The matching form stored as `normalized_title`.
    static std::string normalizeButtonTitle(std::string_view title);
    static std::string identityDigest(std::string_view text); // SHA-256, 64 lower-case hex digits
    static std::string mappedIdentityKey(std::string_view canonicalBundleId, std::uint16_t keyCode, std::uint32_t modifierMask,
                                         std::optional<CloseTargetScope> actionScope);
    static std::string unmappedIdentityKey(std::string_view canonicalBundleId, std::string_view role,
                                           const std::optional<std::string>& axIdentifier, std::string_view normalizedTitle,
                                           std::optional<CloseTargetScope> actionScope);
    static std::vector<std::string> decodeMenuPath(std::string_view text);
    static std::string encodeMenuPath(const std::vector<std::string>& path);
    static bool isGenericTitle(std::string_view title);
    static bool isNoiseElement(std::string_view title, std::string_view appName, std::string_view role, ClickShortcutSource shortcutSource,
                               std::optional<CloseTargetScope> actionScope, const std::vector<std::string>& menuPath, bool hasShortcut);

    struct Core;

private:
    void postDidChange() const;
    std::shared_ptr<Core> core_;
};

} // namespace morvane
