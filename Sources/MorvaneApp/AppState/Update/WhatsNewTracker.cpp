/*
 * Keeps a few version strings in the user defaults and decides from them whether a start has
 * something new to show. The update check leaves a release's notes here under that release's
 * version; after the update, the running version is compared with the last one seen, and the notes
 * are used if they belong to it. Seeing, announcing and skipping a version are separate records,
 * so changing one leaves the others as they were. Version texts are trimmed before they are
 * compared, because a stray newline would make equal versions differ.
 */
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

std::string_view toString(WhatsNewActionTarget target) {
    switch (target) {
        case WhatsNewActionTarget::mousePresets: return "mousePresets";
        case WhatsNewActionTarget::efficiencyReport: return "efficiencyReport";
        case WhatsNewActionTarget::gesturePacks: return "gesturePacks";
        case WhatsNewActionTarget::windowSnap: return "windowSnap";
    }
    // Reached only by a value outside the enumerators, such as one cast from a number; it gets the
    // first target's name.
    return "mousePresets";
}

namespace WhatsNewTracker {

std::string currentAppVersion(std::string_view bundleVersion) {
    std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(bundleVersion);
    return trimmed.empty() ? std::string("1.1.52") : trimmed;
}

// Passes the version known to the log identity through the same trimming and fallback.
std::string currentAppVersion() { return currentAppVersion(LogIdentity::version()); }

void markSeen(std::string_view version, platform::UserDefaults& defaults) { (void)defaults.setString(lastSeenVersionKey, std::string(version)); }

void cacheReleaseNotes(std::string_view version, const std::optional<std::string>& notes, platform::UserDefaults& defaults) {
    if (!notes) return;
    const std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(*notes);
    if (trimmed.empty()) return;
    // The limit counts the pieces this split yields, not bytes, so the cut falls between two of
    // them and never inside one.
    const auto characters = PatternText::characters(trimmed);
    std::string kept;
    for (std::size_t i = 0; i < characters.size() && i < 1200; ++i) kept += characters[i];
    (void)defaults.setString(cachedReleaseVersionKey, std::string(version));
    (void)defaults.setString(cachedReleaseNotesKey, kept);
}

std::optional<std::string> skippedVersion(platform::UserDefaults& defaults) {
    std::string stored = PatternText::trimmingWhitespaceAndNewlines(defaults.stringValue(skippedVersionKey).value_or(""));
    if (stored.empty()) return std::nullopt;
    return stored;
}

void setSkippedVersion(const std::optional<std::string>& version, platform::UserDefaults& defaults) {
    const std::string trimmed = version ? PatternText::trimmingWhitespaceAndNewlines(*version) : std::string();
    if (trimmed.empty()) {
        (void)defaults.remove(skippedVersionKey);
    } else {
        (void)defaults.setString(skippedVersionKey, trimmed);
    }
}

bool shouldSkipAutomaticPrompt(std::string_view version, platform::UserDefaults& defaults) {
    const auto skipped = skippedVersion(defaults);
    // Only the exact version is silenced: with 1.4 skipped, " 1.4 " matches after trimming and 1.5
    // prompts again.
    return skipped && *skipped == PatternText::trimmingWhitespaceAndNewlines(version);
}

bool takeStartAnnouncement(std::string_view version, platform::UserDefaults& defaults) {
    const std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(version);
    // A blank version is refused without being recorded. One version is remembered at a time, so
    // announcing 1.5 replaces 1.4.
    if (trimmed.empty() || defaults.stringValue(announcedVersionKey).value_or("") == trimmed) return false;
    (void)defaults.setString(announcedVersionKey, trimmed);
    return true;
}

bool isNewer(std::string_view candidate, std::string_view reference) { return PatternText::localizedStandardCompare(candidate, reference) > 0; }

std::optional<WhatsNewHighlights> pendingHighlights(std::string_view currentVersion, platform::UserDefaults& defaults) {
    const std::string current = PatternText::trimmingWhitespaceAndNewlines(currentVersion);
    if (current.empty()) return std::nullopt;
    const std::string lastSeen = PatternText::trimmingWhitespaceAndNewlines(defaults.stringValue(lastSeenVersionKey).value_or(""));
    // No earlier version means nothing can be new: the current one becomes the baseline that later
    // versions are measured against.
    if (lastSeen.empty()) {
        markSeen(current, defaults);
        return std::nullopt;
    }
    // A newer version is not marked as seen here, so the highlights stay pending on each call
    // until markSeen records it.
    if (lastSeen == current || !isNewer(current, lastSeen)) return std::nullopt;
    WhatsNewHighlights highlights;
    highlights.version = current;
    const std::string cachedNotes = PatternText::trimmingWhitespaceAndNewlines(defaults.stringValue(cachedReleaseNotesKey).value_or(""));
    // The notes count only for the running version: with 1.5 cached while 1.4 runs, the default
    // text is shown instead.
    highlights.notes = defaults.stringValue(cachedReleaseVersionKey).value_or("") == current && !cachedNotes.empty()
                           ? cachedNotes
                           : L10n::tr("home.whats_new.default_highlights");
    highlights.actions = {
        {WhatsNewActionTarget::mousePresets, "home.whats_new.try_mouse", "computermouse"},
        {WhatsNewActionTarget::efficiencyReport, "home.whats_new.try_report", "square.and.arrow.up"},
        {WhatsNewActionTarget::gesturePacks, "home.whats_new.try_packs", "square.and.arrow.down.on.square"},
    };
    return highlights;
}

} // namespace WhatsNewTracker

} // namespace morvane::app
