#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"
#include "MorvaneCore/Recognition/ClickCoachResults.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace morvane {

// What makes a shortcut worth a stroke. Values below 1 count as 1 where they are thresholds.
struct ShortcutSuggestionPolicy {
    std::int64_t keyboardWindowDays = 0;
    std::int64_t minKeyboardCount = 0;
    std::int64_t minKeyboardActiveDays = 0;
    std::int64_t minClickCount = 0;
    std::int64_t maxCandidatesForAI = 0;
    // Never proposed from clicks or key presses (a shortcut recorded by hand always is).
    std::unordered_set<CanonicalShortcutKey> suppressedSensitiveShortcuts;
    bool operator==(const ShortcutSuggestionPolicy&) const = default;

    // Copy, paste, cut, select all, undo, redo, quit, the application switcher and system search.
    static const std::unordered_set<CanonicalShortcutKey>& defaultSuppressedShortcuts();
    // The policy of the suggestions card: 7 days, 5 presses on 2 days, 3 clicks, 8 for the AI.
    static ShortcutSuggestionPolicy standard();
};

namespace evidence_cases {
struct ClickDiscovery {
    std::int64_t clickCount = 0;
    double lastSeen = 0;
    bool operator==(const ClickDiscovery&) const = default;
};
struct KeyboardObserved {
    std::int64_t observedCount = 0;
    std::int64_t activeDays = 0;
    double lastSeen = 0;
    bool operator==(const KeyboardObserved&) const = default;
};
struct ManualRecorded {
    double createdAt = 0;
    bool operator==(const ManualRecorded&) const = default;
};
} // namespace evidence_cases

// Why a shortcut is proposed: clicks on an element carrying it, presses of it, or a hand recording.
struct ShortcutCandidateEvidence {
    using ClickDiscovery = evidence_cases::ClickDiscovery;
    using KeyboardObserved = evidence_cases::KeyboardObserved;
    using ManualRecorded = evidence_cases::ManualRecorded;
    std::variant<ClickDiscovery, KeyboardObserved, ManualRecorded> value;
    bool operator==(const ShortcutCandidateEvidence&) const = default;

    static ShortcutCandidateEvidence clickDiscovery(std::int64_t clickCount, double lastSeen) { return {ClickDiscovery{clickCount, lastSeen}}; }
    static ShortcutCandidateEvidence keyboardObserved(std::int64_t observedCount, std::int64_t activeDays, double lastSeen) {
        return {KeyboardObserved{observedCount, activeDays, lastSeen}};
    }
    static ShortcutCandidateEvidence manualRecorded(double createdAt) { return {ManualRecorded{createdAt}}; }
    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    // Localized in the interface language; the command title is an argument, never a template.
    std::string sourceBadge() const;
    std::string productDescription(std::string_view commandTitle) const;
    std::string conciseMetaDescription() const;
    double sortScore() const;
    std::int64_t aggregatedCount() const;
};

// One proposal to bind a shortcut of an application to a stroke.
struct ShortcutGestureCandidate {
    std::string candidateID;
    std::string feedbackKey;
    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    std::string commandTitle;
    std::vector<std::string> menuPath;
    ShortcutAction shortcut;
    CanonicalShortcutKey canonicalKey;
    ShortcutCandidateEvidence evidence;
    bool isAmbiguous = false;
    // The rule that already sends the shortcut (bound candidates only).
    std::optional<ClickActionMatch> existingGesture;
    std::optional<CloseTargetScope> actionScope;
    std::string recommendedPattern;
    std::vector<std::string> alternativePatterns;
    std::string rationale;
    std::optional<GestureRule> globalConflictRule;
    bool isFromAI = false;

    // The shortcut compares by modifiers in stored order, key code and display text.
    bool operator==(const ShortcutGestureCandidate& other) const;
};

struct SuggestionBuildResult {
    std::vector<ShortcutGestureCandidate> unbound; // not yet sent by any rule, each with a stroke
    std::vector<ShortcutGestureCandidate> bound;   // already sent by a rule
    bool operator==(const SuggestionBuildResult&) const = default;
};

} // namespace morvane
