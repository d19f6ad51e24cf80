/*
 * Supplies the default thresholds for shortcut proposals and turns the evidence behind a proposal
 * into text, a score and a count. The evidence methods share one pattern: they ask for the click
 * case, then the keyboard case, and treat what is left as a hand recording. A further evidence
 * case would therefore pass as a hand recording until each of them is extended.
 */
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

// Each entry is a key code followed by its mask, and masks add up: {6, 3} is key 6 with command 1
// and shift 2. The set is built once, on first use, and callers share it by reference.
const std::unordered_set<CanonicalShortcutKey>& ShortcutSuggestionPolicy::defaultSuppressedShortcuts() {
    // Key codes of the ANSI layout; mask command 1 (Ctrl), shift 2, option 4 (Alt), control 8
    // (Super). Copy, paste, cut, select all, undo, redo and quit, and the chords the desktop
    // keeps for itself: Alt+Tab switches windows, Super+Space the input source. Ctrl+Tab and
    // Ctrl+Space are an application's own (next tab, completion) and may be proposed.
    static const std::unordered_set<CanonicalShortcutKey> keys{
        {8, 1}, {9, 1}, {7, 1}, {0, 1}, {6, 1}, {6, 3}, {12, 1}, {48, 4}, {49, 8},
    };
    return keys;
}

ShortcutSuggestionPolicy ShortcutSuggestionPolicy::standard() {
    // The values are matched to the fields by position, so reordering the numeric fields of the
    // policy would silently swap thresholds. The policy gets its own copy of the set.
    return {7, 5, 2, 3, 8, defaultSuppressedShortcuts()};
}

std::string ShortcutCandidateEvidence::sourceBadge() const {
    if (as<ClickDiscovery>()) return L10n::tr("shortcut_learning.source.click");
    if (as<KeyboardObserved>()) return L10n::tr("shortcut_learning.source.keyboard");
    return L10n::tr("shortcut_learning.source.manual");
}

// Only the click text uses the command title. The keyboard text shows two numbers, but its key is
// picked by the press count alone, not by the days.
std::string ShortcutCandidateEvidence::productDescription(std::string_view commandTitle) const {
    if (const auto* click = as<ClickDiscovery>()) return L10n::tr(L10n::countKey("shortcut_learning.evidence.click_format", click->clickCount), commandTitle, click->clickCount);
    if (const auto* keys = as<KeyboardObserved>())
        return L10n::tr(L10n::countKey("shortcut_learning.evidence.keyboard_format", keys->observedCount), keys->observedCount, keys->activeDays);
    return L10n::tr("shortcut_learning.evidence.manual");
}

std::string ShortcutCandidateEvidence::conciseMetaDescription() const {
    if (const auto* click = as<ClickDiscovery>()) return L10n::tr(L10n::countKey("ai.suggestions.meta.click_format", click->clickCount), click->clickCount);
    if (const auto* keys = as<KeyboardObserved>()) return L10n::tr(L10n::countKey("ai.suggestions.meta.keyboard_format", keys->observedCount), keys->observedCount);
    return L10n::tr("ai.suggestions.meta.manual");
}

// At the standard thresholds, 3 clicks score 12 * 3 + 20 = 56, and 5 presses on 2 days score 10 *
// 2 + 4 * 5 = 40. A hand recording has a fixed score far above these, which clicks pass from 832
// on (10004).
double ShortcutCandidateEvidence::sortScore() const {
    if (const auto* click = as<ClickDiscovery>()) return 12.0 * static_cast<double>(click->clickCount) + 20.0;
    if (const auto* keys = as<KeyboardObserved>())
        return 10.0 * static_cast<double>(keys->activeDays) + 4.0 * static_cast<double>(keys->observedCount);
    return 10000.0;
}

std::int64_t ShortcutCandidateEvidence::aggregatedCount() const {
    if (const auto* click = as<ClickDiscovery>()) return click->clickCount;
    if (const auto* keys = as<KeyboardObserved>()) return keys->observedCount;
    // A hand recording carries no count and stands for a single use.
    return 1;
}

// Written out by hand, so a new field has to be added here or changes to it go unnoticed. The
// evidence takes part with its times: the same proposal seen again later compares unequal.
bool ShortcutGestureCandidate::operator==(const ShortcutGestureCandidate& other) const {
    const bool sameShortcut = shortcut.modifiers == other.shortcut.modifiers && shortcut.keyCode == other.shortcut.keyCode &&
                              shortcut.displayString() == other.shortcut.displayString();
    return sameShortcut && candidateID == other.candidateID && feedbackKey == other.feedbackKey && appBundleId == other.appBundleId &&
           canonicalHostBundleId == other.canonicalHostBundleId && appName == other.appName && commandTitle == other.commandTitle &&
           menuPath == other.menuPath && canonicalKey == other.canonicalKey && evidence == other.evidence &&
           isAmbiguous == other.isAmbiguous && existingGesture == other.existingGesture && actionScope == other.actionScope &&
           recommendedPattern == other.recommendedPattern && alternativePatterns == other.alternativePatterns &&
           rationale == other.rationale && globalConflictRule == other.globalConflictRule && isFromAI == other.isFromAI;
}

} // namespace morvane
