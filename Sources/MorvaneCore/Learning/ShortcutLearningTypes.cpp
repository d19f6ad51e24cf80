/*
 * Converts the two learning enums to fixed text and back; each pair of functions must keep the
 * same spellings, or a value written by one is not recognised by the other.
 */
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"

namespace morvane {

std::string_view toString(ShortcutEvidenceSource source) {
    return source == ShortcutEvidenceSource::manualRecorded ? "manual_recorded" : "keyboard_observed";
}

// Matches exactly, case included; other text gives no value rather than a default.
std::optional<ShortcutEvidenceSource> shortcutEvidenceSourceFromString(std::string_view raw) {
    if (raw == "keyboard_observed") return ShortcutEvidenceSource::keyboardObserved;
    if (raw == "manual_recorded") return ShortcutEvidenceSource::manualRecorded;
    return std::nullopt;
}

std::string_view toString(SuggestionFeedbackStatus status) {
    switch (status) {
    case SuggestionFeedbackStatus::dismissed: return "dismissed";
    case SuggestionFeedbackStatus::accepted: return "accepted";
    case SuggestionFeedbackStatus::cooledDown: return "cooledDown";
    }
    // Reached only by a value outside the enumerators, such as a cast 3, which then reads back as
    // `dismissed`.
    return "dismissed";
}

std::optional<SuggestionFeedbackStatus> suggestionFeedbackStatusFromString(std::string_view raw) {
    if (raw == "dismissed") return SuggestionFeedbackStatus::dismissed;
    if (raw == "accepted") return SuggestionFeedbackStatus::accepted;
    if (raw == "cooledDown") return SuggestionFeedbackStatus::cooledDown;
    return std::nullopt;
}

} // namespace morvane
