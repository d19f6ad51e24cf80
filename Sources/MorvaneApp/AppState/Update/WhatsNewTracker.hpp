#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

enum class WhatsNewActionTarget { mousePresets, efficiencyReport, gesturePacks, windowSnap };
std::string_view toString(WhatsNewActionTarget target);

struct WhatsNewQuickAction {
    WhatsNewActionTarget target = WhatsNewActionTarget::mousePresets;
    std::string titleKey;
    std::string symbolName;
    bool operator==(const WhatsNewQuickAction&) const = default;
};

struct WhatsNewHighlights {
    std::string version;
    std::string notes;
    std::vector<WhatsNewQuickAction> actions;
    bool operator==(const WhatsNewHighlights&) const = default;
};

// Whether the running version is newer than the one whose highlights the user last saw, and
// what to show then. The update check caches each release's notes for it.
namespace WhatsNewTracker {

inline constexpr std::string_view lastSeenVersionKey = "fenro.app.last_seen_version_v1";
inline constexpr std::string_view cachedReleaseVersionKey = "fenro.update.cached_release_version_v1";
inline constexpr std::string_view cachedReleaseNotesKey = "fenro.update.cached_release_notes_v1";
inline constexpr std::string_view skippedVersionKey = "fenro.update.skipped_version_v1";
// The version whose highlights a start has already put in front of the person.
inline constexpr std::string_view announcedVersionKey = "fenro.app.whats_new_announced_version_v1";

// The program's version, trimmed; "1.1.52" when it has none.
std::string currentAppVersion(std::string_view bundleVersion);
std::string currentAppVersion();
void markSeen(std::string_view version, platform::UserDefaults& defaults);
// Stores the notes of a release (their first 1200 characters, trimmed) unless they are blank.
void cacheReleaseNotes(std::string_view version, const std::optional<std::string>& notes, platform::UserDefaults& defaults);
// None on the first run (the version is recorded as seen), for the version already seen and for
// an older one (numeric ordering: 1.10 is newer than 1.9).
std::optional<WhatsNewHighlights> pendingHighlights(std::string_view currentVersion, platform::UserDefaults& defaults);
// True the first time it is asked about a version (which it records), false afterwards: the start
// that follows an update opens the highlights once, the card then waits for the person.
bool takeStartAnnouncement(std::string_view version, platform::UserDefaults& defaults);
// The version the user chose to skip, trimmed; none when none (or a blank one) is stored.
std::optional<std::string> skippedVersion(platform::UserDefaults& defaults);
// Stores the trimmed version, or removes the skipped version when it is none or blank.
void setSkippedVersion(const std::optional<std::string>& version, platform::UserDefaults& defaults);
// Whether a check the user did not ask for stays silent about this release.
bool shouldSkipAutomaticPrompt(std::string_view version, platform::UserDefaults& defaults);
// Whether `candidate` compares newer than `reference` under numeric string ordering.
bool isNewer(std::string_view candidate, std::string_view reference);

} // namespace WhatsNewTracker

} // namespace morvane::app
