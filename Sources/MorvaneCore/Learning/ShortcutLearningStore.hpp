#pragma once

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane {

// What the program learns of the user's keyboard shortcuts: menu commands triggered by their
// shortcut, counted per application, command, source and local day, and shortcuts recorded by
// hand; also the feedback on shortcut suggestions. Four tables of the configuration database
// file, on a connection of the store's own, all work serialised on its queue.
//
// Observed presses are never written one by one: they merge into an in-memory batch (at most
// `maxPendingEntries` distinct keys; more are counted as dropped) written in one transaction 3
// seconds after the batch's first press, or at once when it holds 32 keys. A batch is
// acknowledged when `flush` returns or the change notification of a timed flush is posted: what
// was acknowledged survives a crash, and a crash mid-write leaves the file as it was before.
//
// Thread-safe. Making the store, `enqueueObservedCommand` and `setKeyboardLearningEnabled` never
// wait; every other operation waits for the queue and must not be called from it.
class ShortcutLearningStore {
public:
    static constexpr int currentSchemaVersion = 1;
    static constexpr std::int64_t defaultRetentionDays = 30;
    static constexpr std::int64_t defaultMaxPendingSamples = 256;
    static constexpr std::size_t flushKeyCount = 32;
    static constexpr double flushDelay = 3.0;
    static constexpr int busyTimeoutMilliseconds = 5000;
    // Posted after learned data changed: on the caller's thread, or on the main loop after a
    // timed flush. Object: the store's database path.
    static constexpr const char* didChangeNotification = "FenroShortcutLearningDidChange";

    template <typename T>
    using Result = std::expected<T, std::string>;

    static ShortcutLearningStore& shared();

    explicit ShortcutLearningStore(std::filesystem::path databaseURL, std::int64_t maxPendingEntries = defaultMaxPendingSamples,
                                   std::int64_t retentionDays = defaultRetentionDays);
    ~ShortcutLearningStore(); // writes the batch when the file is open
    ShortcutLearningStore(const ShortcutLearningStore&) = delete;
    ShortcutLearningStore& operator=(const ShortcutLearningStore&) = delete;

    // ---- Recording ----------------------------------------------------------------------------
    // Whether observations that come without an authorization are accepted; off drops the
    // unflushed observations. Never waits.
    void setKeyboardLearningEnabled(bool enabled);
    // One press of a menu command's shortcut at `at` (seconds since 1970). Never waits: the
    // system-shell test runs here, the rest on the queue, where `authorization` (when given) is
    // asked first and must still answer true.
    void enqueueObservedCommand(const AppMenuCommand& command, bool isAmbiguous, double at,
                                std::function<bool()> authorization = nullptr);
    Result<AppMenuCommand> saveManualShortcut(std::string_view appBundleId, std::string_view appName, std::string_view title,
                                              const ShortcutAction& shortcut, double at);
    Result<void> deleteCommand(const std::string& appId, const std::string& commandId);
    // Writes the batch now; true when one was committed (then the notification is posted).
    bool flush(double now);
    std::int64_t currentDroppedSampleCount();
    // The stored schema version; 0 when the file cannot be read.
    int storedSchemaVersion();
    int pruneSystemShellChromeRecords();
    // When `databaseFile` is this store's file: drops the batch unwritten and closes the
    // connection; the next operation opens (and if need be creates) the file again.
    void resetConnectionIfMatching(const std::filesystem::path& databaseFile);

    // ---- Reading ------------------------------------------------------------------------------
    // Learned shortcuts per host, shortcut and source over the `recentDays` local days ending
    // today, most used first. The batch is written first.
    std::vector<ShortcutLearningAggregate> fetchAggregates(int recentDays, std::optional<ShortcutEvidenceSource> sourceFilter,
                                                           const std::optional<std::string>& appId, double now);
    // Keyboard-observed uses per local day over the window, oldest first, zeros included.
    std::vector<ShortcutUsageDay> dailyObservedCounts(int recentDays, double now);

    // ---- Feedback, clearing and restore -------------------------------------------------------
    bool recordSuggestionFeedback(const std::string& candidateKey, SuggestionFeedbackStatus status, int cooldownDays, double now);
    std::unordered_map<std::string, ShortcutSuggestionFeedbackRecord> fetchSuggestionFeedback();
    void clearSuggestionFeedback(const std::optional<std::string>& candidateKey);
    Result<ShortcutLearningBackupSnapshot> clearAll(bool includeManual);
    Result<void> restore(const ShortcutLearningBackupSnapshot& snapshot);

    const std::filesystem::path& databaseURL() const;

    struct Core;

private:
    void postChange() const;
    std::shared_ptr<Core> core_;
};

} // namespace morvane
