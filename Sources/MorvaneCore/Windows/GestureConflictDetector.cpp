/*
 * Finds competing tools by two routes: it matches normalized names of what is running against
 * tables of known tools, and it classifies event taps by the mouse events they filter. runningSet
 * feeds the first route and classifyExternalMouseFilterTaps the second. detectRunningConflicts
 * joins them, known tools first, and the scroll and window manager queries narrow its result.
 * Names on both sides of a comparison must be normalized the same way, or a match is missed. The
 * queries store nothing in the detector: they call the environment's functions afresh, and a
 * function that is not set counts as reporting nothing.
 */
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"

#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "MorvaneCore/Foundation/Conflicts/KnownConflictingTools.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace morvane {

using ConflictText::normalized;

namespace {

// The event bits that matter for one trigger button. The press is kept apart from release and drag
// because a session tap must cover both groups to count, while a hid tap needs only release or
// drag.
struct TriggerMasks {
    std::uint64_t down = 0;
    std::uint64_t upOrDragged = 0;
    bool nonLeft = true;
};

TriggerMasks triggerMasks(TriggerButtonType trigger) {
    using D = GestureConflictDetector;
    switch (trigger) {
    case TriggerButtonType::rightMouse: return {D::rightMouseDownMask, D::rightMouseUpMask | D::rightMouseDraggedMask, true};
    case TriggerButtonType::middleMouse:
    case TriggerButtonType::sideButtonBack:
    case TriggerButtonType::sideButtonForward:
        // The middle and both side buttons share the "other" event types, so the masks cannot tell
        // which of the three a tap is after.
        return {D::otherMouseDownMask, D::otherMouseUpMask | D::otherMouseDraggedMask, true};
    case TriggerButtonType::leftMouseWithOption:
    case TriggerButtonType::leftMouseWithCommand:
    case TriggerButtonType::leftMouseWithControl:
        return {D::leftMouseDownMask, D::leftMouseUpMask | D::leftMouseDraggedMask, false};
    }
    // Reached only by a value outside the enumeration; its zero masks overlap no tap, so no button
    // conflict is found.
    return {};
}

using IdentifierSet = std::set<std::string, std::less<>>;

// Names that normalize to nothing are dropped, so an empty set means there is nothing to look up.
void insertNormalized(IdentifierSet& set, std::string_view identifier) {
    std::string n = normalized(identifier);
    if (!n.empty()) set.insert(std::move(n));
}

bool anyMemberStartsWith(const IdentifierSet& set, std::string_view prefix) {
    return std::ranges::any_of(set, [&](const std::string& member) { return member.starts_with(prefix); });
}

// An exact identifier match comes first. Otherwise a prefix counts for this row only if it carries
// the row's display name, which lets a running identifier that merely begins with the prefix stand
// for the tool.
bool isKnownToolRunning(const ConflictingApplication& row, const IdentifierSet& running) {
    if (running.contains(normalized(row.bundleIdentifier))) return true;
    return std::ranges::any_of(KnownConflictingTools::identifierPrefixes(), [&](const auto& prefix) {
        return prefix.displayName == row.displayName && anyMemberStartsWith(running, prefix.prefix);
    });
}

// One entry for an unknown filtering owner, unless it or its name is already reported.
void appendUnknownOwner(const ExternalEventTapConflict& group, std::vector<ConflictingApplication>& result,
                        std::set<std::string>& reportedNames, std::set<std::string>& reportedIdentifiers) {
    // The display name stands in for a missing bundle identifier, both in the entry and in the
    // duplicate check.
    const std::string identifier = group.bundleIdentifier.value_or(group.displayName);
    const std::string lowered = normalized(identifier);
    if (reportedNames.contains(group.displayName) || reportedIdentifiers.contains(lowered)) return;
    result.push_back({identifier, group.displayName, std::string(KnownConflictingTools::unknownMouseFilterDescriptionKey)});
    reportedNames.insert(group.displayName);
    reportedIdentifiers.insert(lowered);
}

} // namespace

GestureConflictDetector::GestureConflictDetector(GestureConflictEnvironment environment)
    : knownConflictingApps_(defaultKnownConflictingApps()), environment_(std::move(environment)) {}

GestureConflictDetector& GestureConflictDetector::shared() {
    // The instance is never deleted, so the returned reference stays usable even while statics are
    // destroyed at exit.
    static auto* instance = new GestureConflictDetector(GestureConflictEnvironment::live());
    return *instance;
}

const std::vector<ConflictingApplication>& GestureConflictDetector::defaultKnownConflictingApps() {
    return KnownConflictingTools::applications();
}

TriggerButtonType GestureConflictDetector::configuredTriggerButton() {
    // Returning before the configuration is read keeps a test run independent of the stored
    // settings.
    if (RuntimeStorage::isTestProcess()) return TriggerButtonType::rightMouse;
    return ConfigManager::shared().config().general.triggerButton;
}

std::int32_t GestureConflictDetector::ownPID() {
    const auto services = platform::services();
    if (services->workspace) return services->workspace->currentProcessID();
    return platform::SystemInfo::processIdentifier();
}

// Either value is enough to mark the owner as part of the system. The trailing dot in the prefix
// matters: "com.apple.dock" matches, while an identifier that merely continues the word, such as
// "com.applepie.tool", does not.
bool GestureConflictDetector::isAppleSystemTapOwner(const std::optional<std::string>& bundleIdentifier,
                                                    const std::optional<std::string>& displayName) {
    if (bundleIdentifier) {
        const std::string id = normalized(*bundleIdentifier);
        if (id.starts_with("com.apple.") || id == "apple") return true;
    }
    if (displayName) {
        const std::string name = normalized(*displayName);
        if (name.starts_with("com.apple.") || KnownConflictingTools::isSystemOwnerName(name)) return true;
    }
    return false;
}

std::optional<std::string> GestureConflictDetector::knownDisplayName(const std::optional<std::string>& bundleIdentifier,
                                                                     const std::optional<std::string>& name) {
    // Both values go into one set, so a tool is recognized whether its identifier arrives as the
    // bundle identifier or as the name.
    IdentifierSet set;
    if (bundleIdentifier) insertNormalized(set, *bundleIdentifier);
    if (name) insertNormalized(set, *name);
    if (set.empty()) return std::nullopt;
    const auto& rows = defaultKnownConflictingApps();
    const auto& identifiers = KnownConflictingTools::normalizedIdentifiers();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The two lists run in parallel: identifiers[i] must belong to rows[i], or the wrong name
        // is returned. All exact matches are tried before any prefix.
        if (set.contains(identifiers[i])) return rows[i].displayName;
    }
    for (const auto& prefix : KnownConflictingTools::identifierPrefixes()) {
        if (anyMemberStartsWith(set, prefix.prefix)) return std::string(prefix.displayName);
    }
    return std::nullopt;
}

std::string GestureConflictDetector::readableName(std::string_view bundleIdentifier) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // Splits at the dots and skips empty parts: "a..b" gives "a" at 0, nothing at 2, where start
    // and end coincide, and "b" at 3. After a trailing dot start equals the size, so the last pass
    // adds nothing and breaks.
    while (start <= bundleIdentifier.size()) {
        const std::size_t dot = bundleIdentifier.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? bundleIdentifier.size() : dot;
        if (end > start) components.push_back(bundleIdentifier.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // An empty string, or one made of dots alone, has no component and is returned unchanged.
    if (components.empty()) return std::string(bundleIdentifier);
    // Searches from the end for the first word that is not generic. Normalizing serves only the
    // test; the word is returned in its original spelling. If every word is generic, the last one
    // is used.
    for (auto it = components.rbegin(); it != components.rend(); ++it) {
        if (!KnownConflictingTools::isGenericIdentifierWord(normalized(*it))) return std::string(*it);
    }
    return std::string(components.back());
}

// Filters out taps that cannot matter, works out the overlaps of the rest, and merges taps of the
// same owner into one group. Groups keep the order in which their first matching tap was listed.
std::vector<ExternalEventTapConflict> GestureConflictDetector::classifyExternalMouseFilterTaps(
    const std::vector<LiveEventTapDescriptor>& taps, std::int32_t ownPID, TriggerButtonType triggerButton,
    bool scrollEnhancementEnabled, bool sideButtonsEnabled) {
    const TriggerMasks masks = triggerMasks(triggerButton);
    std::vector<ExternalEventTapConflict> groups;
    std::map<std::string, std::size_t> indexByKey;
    for (const auto& tap : taps) {
        // A tap that only listens cannot hold back or change an event, so it is no conflict,
        // whatever its mask.
        if (!tap.enabled || !tap.isActiveFilter) continue;
        if (tap.pid <= 0 || tap.pid == ownPID) continue;
        if (isAppleSystemTapOwner(tap.bundleIdentifier, tap.displayName)) continue;
        std::optional<std::string_view> bundle;
        if (tap.bundleIdentifier) bundle = *tap.bundleIdentifier;
        if (InputMethodSurfaceCatalog::isInputMethod(bundle, tap.displayName)) continue;

        const std::uint64_t mask = tap.eventsOfInterest;
        std::set<ExternalEventTapOverlapKind> overlaps;
        // For the right button, down is 0x8 and upOrDragged is 0x10 | 0x80 = 0x90. A mask of 0x18
        // counts at both tap points; 0x10 alone counts at hid but not at session, where the press
        // is required too. For the left-button triggers nonLeft is false, so only hid taps count.
        const bool filtersButton =
            (mask & masks.upOrDragged) != 0 &&
            (tap.tapPoint == EventTapPointKind::hid ||
             (tap.tapPoint == EventTapPointKind::session && masks.nonLeft && (mask & masks.down) != 0));
        if (filtersButton) overlaps.insert(ExternalEventTapOverlapKind::mouseButtonFilter);
        if (scrollEnhancementEnabled && (mask & scrollWheelMask) != 0) overlaps.insert(ExternalEventTapOverlapKind::scrollFilter);
        // Unlike the button test above, the scroll and side button tests ignore the tap point. A
        // mask with only the press bit of the other buttons is not enough here.
        if (sideButtonsEnabled && (mask & (otherMouseUpMask | otherMouseDraggedMask)) != 0) {
            overlaps.insert(ExternalEventTapOverlapKind::sideButtonFilter);
        }
        if (overlaps.empty()) continue;

        const std::string name = knownDisplayName(tap.bundleIdentifier, tap.displayName).value_or(tap.displayName);
        // Taps group by bundle identifier, or by resolved name when there is none, and not by pid.
        // Several processes with one identifier therefore share a group, which keeps the pid of
        // its first tap.
        const std::string key = normalized(tap.bundleIdentifier ? *tap.bundleIdentifier : name);
        // groups.size() is read before the push below, so it is the index the new group will get:
        // with two groups present, the new key maps to 2.
        auto [it, inserted] = indexByKey.try_emplace(key, groups.size());
        if (inserted) {
            // Moving overlaps is fine here because this branch continues; the merge below still
            // needs the set intact.
            groups.push_back({tap.pid, tap.bundleIdentifier, name, std::move(overlaps), {tap}});
            continue;
        }
        ExternalEventTapConflict& group = groups[it->second];
        group.overlaps.insert(overlaps.begin(), overlaps.end());
        group.matchingTaps.push_back(tap);
        // A group started by a tap without an identifier takes it from a later tap whose
        // identifier normalizes to the same key.
        if (!group.bundleIdentifier) group.bundleIdentifier = tap.bundleIdentifier;
    }
    return groups;
}

// Merges the names from four sources into one normalized set. The result is therefore sorted and
// free of duplicates, and a tool reported by several sources appears once.
std::vector<std::string> GestureConflictDetector::runningSet(std::int32_t ownPID) const {
    IdentifierSet set;
    if (environment_.runningBundleIdentifiers) {
        for (const auto& id : environment_.runningBundleIdentifiers()) insertNormalized(set, id);
    }
    if (environment_.activeEventTapOwnerBundleIdentifiers) {
        for (const auto& id : environment_.activeEventTapOwnerBundleIdentifiers()) insertNormalized(set, id);
    }
    if (environment_.windowlessToolProcesses) {
        for (const auto& name : environment_.windowlessToolProcesses()) insertNormalized(set, name);
    }
    if (environment_.liveEventTaps) {
        for (const auto& tap : environment_.liveEventTaps()) {
            // Taps that only listen are kept, unlike in the classification: here a tap merely
            // shows that its owner is running.
            if (!tap.enabled || tap.pid <= 0 || tap.pid == ownPID) continue;
            if (tap.bundleIdentifier) insertNormalized(set, *tap.bundleIdentifier);
            insertNormalized(set, tap.displayName);
        }
    }
    return {set.begin(), set.end()};
}

std::vector<ConflictingApplication> GestureConflictDetector::detectRunningConflicts() const {
    return detectRunningConflicts(configuredTriggerButton(), ownPID());
}

std::vector<ConflictingApplication> GestureConflictDetector::detectRunningConflicts(TriggerButtonType triggerButton,
                                                                                    std::int32_t ownPID) const {
    const auto members = runningSet(ownPID);
    const IdentifierSet running(members.begin(), members.end());
    std::vector<ConflictingApplication> result;
    std::set<std::string> reportedNames, reportedIdentifiers;
    for (const auto& row : knownConflictingApps_) {
        // Several rows may share a display name; the first one found running is reported and the
        // others are skipped.
        if (reportedNames.contains(row.displayName)) continue;
        if (!isKnownToolRunning(row, running)) continue;
        result.push_back(row);
        reportedNames.insert(row.displayName);
        reportedIdentifiers.insert(normalized(row.bundleIdentifier));
    }
    const auto taps = environment_.liveEventTaps ? environment_.liveEventTaps() : std::vector<LiveEventTapDescriptor>{};
    // With scroll and side buttons switched off, only the trigger button can put a tap into a
    // group. A known tool's group carries its table name, so appendUnknownOwner drops it if that
    // name was reported above.
    for (const auto& group : classifyExternalMouseFilterTaps(taps, ownPID, triggerButton, false, false)) {
        if (!group.overlaps.contains(ExternalEventTapOverlapKind::mouseButtonFilter)) continue;
        appendUnknownOwner(group, result, reportedNames, reportedIdentifiers);
    }
    return result;
}

// A running tool with a scroll tool's name is reported even without a scroll tap. Other owners are
// added only if one of their taps filters the wheel.
std::vector<ConflictingApplication> GestureConflictDetector::detectScrollConflicts() const {
    const std::int32_t own = ownPID();
    std::vector<ConflictingApplication> result;
    std::set<std::string> remembered, reportedIdentifiers;
    for (auto& app : detectRunningConflicts(configuredTriggerButton(), own)) {
        if (!KnownConflictingTools::isScrollToolName(app.displayName)) continue;
        // The name must be remembered before the entry is moved into the result, since the move
        // may leave it empty.
        remembered.insert(app.displayName);
        result.push_back(std::move(app));
    }
    const auto taps = environment_.liveEventTaps ? environment_.liveEventTaps() : std::vector<LiveEventTapDescriptor>{};
    // The button passed here decides only the mouseButtonFilter overlap, and groups without
    // scrollFilter are skipped below.
    for (const auto& group : classifyExternalMouseFilterTaps(taps, own, TriggerButtonType::rightMouse, true, false)) {
        if (!group.overlaps.contains(ExternalEventTapOverlapKind::scrollFilter)) continue;
        appendUnknownOwner(group, result, remembered, reportedIdentifiers);
    }
    return result;
}

std::vector<ConflictingApplication> GestureConflictDetector::detectWindowManagerConflicts() const {
    std::vector<ConflictingApplication> result;
    for (auto& app : detectRunningConflicts(configuredTriggerButton(), ownPID())) {
        // Works on names alone, so a tool is listed here whether or not it owns a tap.
        if (KnownConflictingTools::isWindowManagerName(app.displayName)) result.push_back(std::move(app));
    }
    return result;
}

bool GestureConflictDetector::isExternalAltTabRunning() const { return runningExternalSwitcher().has_value(); }

std::optional<std::string> GestureConflictDetector::runningExternalSwitcher() const {
    const auto running = runningSet(ownPID());
    // The table's order sets the priority: if two switchers run, the one listed first is returned.
    // Only whole names match, not prefixes.
    for (std::string_view name : KnownConflictingTools::externalWindowSwitcherNames) {
        if (std::ranges::find(running, normalized(name)) == running.end()) continue;
        // This entry is listed in lower case and gets its display spelling here; the others are
        // returned as the table spells them.
        if (name == "superswitcher") return std::string("SuperSwitcher");
        return std::string(name);
    }
    return std::nullopt;
}

std::vector<ExternalEventTapConflict> GestureConflictDetector::detectDynamicEventTapConflicts(
    TriggerButtonType triggerButton, bool scrollEnhancementEnabled, bool sideButtonsEnabled, std::int32_t ownPID) const {
    const auto taps = environment_.liveEventTaps ? environment_.liveEventTaps() : std::vector<LiveEventTapDescriptor>{};
    return classifyExternalMouseFilterTaps(taps, ownPID, triggerButton, scrollEnhancementEnabled, sideButtonsEnabled);
}

std::vector<std::string> GestureConflictDetector::activeExternalMouseFilterOwnerNames(TriggerButtonType triggerButton,
                                                                                      std::int32_t ownPID) const {
    std::vector<std::string> names;
    // Reuses the tap classification with the other two overlaps off, so the names are those of
    // owners that filter the trigger button, one per group.
    for (const auto& group : detectDynamicEventTapConflicts(triggerButton, false, false, ownPID)) {
        if (group.overlaps.contains(ExternalEventTapOverlapKind::mouseButtonFilter)) names.push_back(group.displayName);
    }
    return names;
}

std::string GestureConflictDetector::formattedAppNames(const std::vector<ConflictingApplication>& apps) {
    // Listed as the interface's language lists names: "、" between Chinese or Japanese names, a
    // comma in English.
    const std::string separator = apps.size() > 1 ? L10n::tr("conflict.app.list_separator") : std::string();
    std::string text;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        // The separator goes before each name but the first, so three names get two separators,
        // and an empty list gives an empty string.
        if (i > 0) text += separator;
        text += apps[i].displayName;
    }
    return text;
}

std::vector<std::string> GestureConflictDetector::activeExternalMouseFilterOwnerNames() {
    // Checked before shared() is called, so a test run does not create the live detector through
    // this path.
    if (RuntimeStorage::isTestProcess()) return {};
    return shared().activeExternalMouseFilterOwnerNames(configuredTriggerButton(), ownPID());
}

bool GestureConflictDetector::hasActiveExternalMouseFilterTap() {
    if (RuntimeStorage::isTestProcess()) return false;
    return !activeExternalMouseFilterOwnerNames().empty();
}

} // namespace morvane
