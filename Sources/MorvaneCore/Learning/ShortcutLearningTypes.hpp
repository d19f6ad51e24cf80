#pragma once

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Where a learned shortcut came from: pressed on the keyboard, or recorded by hand.
enum class ShortcutEvidenceSource { keyboardObserved, manualRecorded };
std::string_view toString(ShortcutEvidenceSource source);
std::optional<ShortcutEvidenceSource> shortcutEvidenceSourceFromString(std::string_view raw);

// One learned shortcut of one host application and source over a window of days: every command
// of the host that carries the shortcut folds into it, described by the best-described one.
struct ShortcutLearningAggregate {
    std::string appId;
    std::string canonicalHostId;
    std::string appName;
    std::string commandId;
    std::vector<std::string> menuPath;
    std::string title;
    std::uint16_t keyCode = 0;
    std::uint32_t modifierMask = 0;
    std::string shortcutDisplay;
    ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved;
    bool isAmbiguous = false;
    std::int64_t observedCount = 0;
    std::int64_t activeDays = 0;
    double lastSeenDay = 0; // seconds since 1970
    bool operator==(const ShortcutLearningAggregate&) const = default;

    CanonicalShortcutKey canonicalKey() const { return {keyCode, modifierMask}; }
    // None for a key the key table cannot name.
    std::optional<ShortcutAction> shortcutAction() const { return canonicalKey().shortcutAction(); }
};

// What the user did with a shortcut suggestion.
enum class SuggestionFeedbackStatus { dismissed, accepted, cooledDown };
std::string_view toString(SuggestionFeedbackStatus status);
std::optional<SuggestionFeedbackStatus> suggestionFeedbackStatusFromString(std::string_view raw);

struct ShortcutSuggestionFeedbackRecord {
    std::string candidateKey;
    SuggestionFeedbackStatus status = SuggestionFeedbackStatus::dismissed;
    double updatedAt = 0;
    double cooldownUntil = 0; // held back until then
    bool operator==(const ShortcutSuggestionFeedbackRecord&) const = default;
};

// The rows a clearing removed, copied verbatim so that an undo writes back exactly them.
struct ShortcutLearningBackupSnapshot {
    struct CatalogRow {
        std::string appId, canonicalHostId, appName, commandId, menuPathJSON, title;
        std::uint16_t keyCode = 0;
        std::uint32_t modifierMask = 0;
        std::string shortcutDisplay;
        ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved;
        bool isAmbiguous = false;
        double updatedAt = 0;
        bool operator==(const CatalogRow&) const = default;
    };
    struct DailyRow {
        std::string appId, commandId;
        std::uint16_t keyCode = 0;
        std::uint32_t modifierMask = 0;
        ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved;
        double dayStart = 0;
        std::int64_t observedCount = 0;
        double lastSeenDay = 0;
        bool operator==(const DailyRow&) const = default;
    };
    std::vector<DailyRow> dailyRows;
    std::vector<CatalogRow> catalogRows;
    bool isEmpty() const { return dailyRows.empty() && catalogRows.empty(); }
    bool operator==(const ShortcutLearningBackupSnapshot&) const = default;
};

// Observed uses of learned shortcuts on one local day (the home page's chart).
struct ShortcutUsageDay {
    double dayStart = 0;
    std::int64_t observedCount = 0;
    bool operator==(const ShortcutUsageDay&) const = default;
};

} // namespace morvane
