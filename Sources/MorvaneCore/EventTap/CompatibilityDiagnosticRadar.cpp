/*
 * Builds the text summaries and the multi-line report that describe event taps, other running
 * tools, displays, engine state and raised windows. The short overloads gather live state and pass
 * it to the longer ones, which take taps, candidates and the own pid as arguments. A list of
 * running applications is the common thread: it turns pids into names for taps and windows and is
 * matched against the tool tables. Callers that print several sections take one tap snapshot and
 * one candidate list and share them, so that the sections agree with each other. Configuration,
 * engine state and displays are still read from the shared objects while the text is built.
 */
#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"

#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Compatibility/CoResidentToolTables.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Windows/FrontmostExclusion.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace morvane {

using platform::Rect;

namespace {

std::string_view boolText(bool value) { return value ? "true" : "false"; }

// Keeps a name with spaces in one piece inside lines whose fields are separated by spaces.
std::string withUnderscores(std::string text) {
    std::ranges::replace(text, ' ', '_');
    return text;
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string rectText(const Rect& rect) {
    // Drops the fraction towards zero: 1279.9 prints as 1279 and -0.5 as 0.
    auto whole = [](double v) { return static_cast<long long>(std::trunc(v)); };
    return fmt::format("{},{},{}x{}", whole(rect.minX()), whole(rect.minY()), whole(rect.size.width),
                       whole(rect.size.height));
}

std::string maskText(std::uint64_t mask) { return fmt::format("0x{:x}", mask); }

// A test process gets no taps, so its summaries do not depend on what runs on the machine.
// Otherwise the list may come from the detector's cache, within its time limit.
std::vector<LiveEventTapDescriptor> liveTapsForSummaries() {
    if (RuntimeStorage::isTestProcess()) return {};
    return GestureConflictDetector::cachedLiveEventTaps(GestureConflictDetector::liveTapCacheTTL);
}

// Without a permission service the answer is false, the same as a permission that was not granted.
bool preflight(platform::PermissionKind kind) {
    const auto services = platform::services();
    return services->permissions && services->permissions->isGranted(kind);
}

// Names a tap's owner from the most exact source to the least: the own name, the tap's bundle
// identifier, what processIdentity finds for the pid, and then the tap's display name.
std::string tapOwnerText(const LiveEventTapDescriptor& tap, const std::vector<RadarCandidate>& candidates,
                         std::int32_t ownPID) {
    if (tap.pid == ownPID) return std::string(ApplicationIdentity::selfOwnerName);
    if (hasText(tap.bundleIdentifier)) return *tap.bundleIdentifier;
    std::string identity = CompatibilityDiagnosticRadar::processIdentity(tap.pid, candidates, ownPID);
    // The prefix marks the fallback of processIdentity, meaning that no name was found for the
    // pid. A display name is better than a bare number, so it replaces the fallback; the two
    // places must keep the same prefix.
    if (identity.starts_with("pid_") && !tap.displayName.empty()) return withUnderscores(tap.displayName);
    return identity;
}

bool isSystemActiveFilter(const LiveEventTapDescriptor& tap) {
    return GestureConflictDetector::isAppleSystemTapOwner(tap.bundleIdentifier, tap.displayName);
}

// One mapped action or one button set aside for gestures is enough.
bool sideButtonsInUse(const SideButtonMappingConfig& buttons) {
    return buttons.button2Action || buttons.button3Action || buttons.button4Action || buttons.button5Action ||
           buttons.useButton2ForGesture || buttons.useButton3ForGesture || buttons.useButton4ForGesture ||
           buttons.useButton5ForGesture;
}

// Joins the normalized bundle identifier and name into one text, so that a table pattern can match
// either of them.
std::string matchText(const RadarCandidate& candidate) {
    const std::string bundle = candidate.bundleIdentifier ? ConflictText::normalized(*candidate.bundleIdentifier) : "";
    const std::string name = candidate.name ? ConflictText::normalized(*candidate.name) : "";
    std::string text = bundle + " " + name;
    // With one part missing the joining space is left at an edge and trimmed off. With both
    // missing the text is a single space, no other character is found, and the result is empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A pattern may sit anywhere in the text, so one candidate can match several rows and add several
// items. Rows with the same prefix and label collapse into one entry of the set.
void addToolItems(const RadarCandidate& candidate, std::set<std::string>& items) {
    const std::string text = matchText(candidate);
    if (text.empty()) return;
    for (const auto& table : CoResidentToolTables::tables()) {
        for (const auto& row : table.rows) {
            if (text.find(row.pattern) != std::string::npos) items.insert(fmt::format("{}{}", table.prefix, row.label));
        }
    }
}

// Returns a copy of the cached rows, which the caller may move from without touching the shared
// snapshot. An empty optional means that no snapshot was to be had, which differs from a snapshot
// with no windows.
std::optional<std::vector<platform::WindowRow>> cachedInputWindows() {
    if (auto cached = InputWindowCache::shared().cachedSnapshot(true, 0.5)) return cached->rows;
    return std::nullopt;
}

} // namespace

// Prefers the snapshot cache, which this code reads on whatever thread it runs. The workspace is
// asked only when that cache has not been filled yet.
std::vector<RadarCandidate> CompatibilityDiagnosticRadar::runningApplicationCandidates() {
    std::vector<RadarCandidate> candidates;
    auto& cache = MainThreadUISnapshotCache::shared();
    if (cache.hasInitializedSnapshot()) {
        for (const auto& [pid, process] : cache.processesByPID()) {
            if (!process.isTerminated) candidates.push_back({pid, process.bundleIdentifier, process.localizedName});
        }
        return candidates;
    }
    const auto services = platform::services();
    // Off the main thread, or with no workspace, the list stays empty. Owners then tend to appear
    // as bare pids and the tool tables match nothing, but the report is still built.
    if (!platform::MainLoop::isMainThread() || !services->workspace) return candidates;
    for (const auto& app : services->workspace->runningApplications()) {
        if (!app.isTerminated) candidates.push_back({app.pid, app.bundleIdentifier, app.localizedName});
    }
    return candidates;
}

// Finds a readable name for a pid: the own name, then the first candidate with that pid, then the
// workspace, then the number itself. The result is never empty for a foreign pid.
std::string CompatibilityDiagnosticRadar::processIdentity(std::int32_t pid, const std::vector<RadarCandidate>& candidates,
                                                          std::int32_t ownPID) {
    if (pid == ownPID) return std::string(ApplicationIdentity::selfOwnerName);
    const auto candidate = std::ranges::find(candidates, pid, &RadarCandidate::pid);
    // A candidate with neither a bundle identifier nor a name falls through to the workspace
    // lookup instead of ending the search.
    if (candidate != candidates.end()) {
        if (hasText(candidate->bundleIdentifier)) return *candidate->bundleIdentifier;
        if (hasText(candidate->name)) return withUnderscores(*candidate->name);
    }
    // Covers a process absent from the candidate list, for example one started after the list was
    // taken. It is skipped on other threads, so the same pid can come out as a number there.
    if (platform::MainLoop::isMainThread()) {
        const auto services = platform::services();
        if (services->workspace) {
            if (auto app = services->workspace->application(pid); app && hasText(app->bundleIdentifier)) {
                return *app->bundleIdentifier;
            }
        }
    }
    return fmt::format("pid_{}", pid);
}

std::string CompatibilityDiagnosticRadar::coResidentUtilitiesSummary() {
    // The empty optionals make the long overload fill in the candidates, trigger, scroll and
    // side-button settings itself.
    return coResidentUtilitiesSummary(liveTapsForSummaries(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      GestureConflictDetector::ownPID());
}

std::string CompatibilityDiagnosticRadar::coResidentUtilitiesSummary(
    const std::vector<LiveEventTapDescriptor>& liveTaps, const std::optional<std::vector<RadarCandidate>>& givenCandidates,
    std::optional<TriggerButtonType> givenTrigger, std::optional<bool> givenScroll, std::optional<bool> givenSideButtons,
    std::int32_t ownPID) {
    // A given list is used even when it is empty; only an absent one leads to a lookup of the
    // running applications.
    const std::vector<RadarCandidate> candidates = givenCandidates ? *givenCandidates : runningApplicationCandidates();
    const AppConfig config = ConfigManager::shared().config();
    const TriggerButtonType trigger =
        givenTrigger.value_or(RuntimeStorage::isTestProcess() ? TriggerButtonType::rightMouse : config.general.triggerButton);
    const bool scroll =
        givenScroll.value_or(config.general.enableSmoothMouseScrolling || config.general.invertMouseScrollDirection);
    const bool sideButtons = givenSideButtons.value_or(sideButtonsInUse(config.sideButtons));

    // Each candidate adds one entry at most, its bundle identifier if there is one and its name
    // otherwise. A candidate with neither adds nothing.
    std::vector<std::string> running;
    for (const auto& candidate : candidates) {
        if (hasText(candidate.bundleIdentifier)) {
            running.push_back(*candidate.bundleIdentifier);
        } else if (hasText(candidate.name)) {
            running.push_back(*candidate.name);
        }
    }
    std::vector<std::string> owners;
    for (const auto& tap : liveTaps) {
        // Leaves out taps with no usable pid, the program's own taps and disabled ones, so that
        // only owners of enabled foreign taps reach the detector.
        if (tap.pid <= 0 || tap.pid == ownPID || !tap.enabled) continue;
        if (hasText(tap.bundleIdentifier)) {
            owners.push_back(*tap.bundleIdentifier);
        } else if (!tap.displayName.empty()) {
            owners.push_back(tap.displayName);
        }
    }
    // The detector reads its inputs through functions. These capture copies, so it sees the lists
    // prepared above and not a newer state of the system.
    const GestureConflictDetector detector({
        .runningBundleIdentifiers = [running] { return running; },
        .activeEventTapOwnerBundleIdentifiers = [owners] { return owners; },
        .liveEventTaps = [liveTaps] { return liveTaps; },
        // The same reading of windowless tools as the status card's warning.
        .windowlessToolProcesses = [] { return GestureConflictDetector::liveWindowlessToolProcesses(); },
    });

    // The set removes repeats and sorts the items, so the text does not depend on the order in
    // which applications or taps were listed. Prefixes such as mouse: and tapFilter: keep the
    // sources apart, and one tool may appear under more than one of them.
    std::set<std::string> items;
    for (const auto& app : detector.detectRunningConflicts(trigger, ownPID)) items.insert("mouse:" + app.displayName);
    for (const auto& group :
         GestureConflictDetector::classifyExternalMouseFilterTaps(liveTaps, ownPID, trigger, scroll, sideButtons)) {
        std::vector<std::string_view> kinds;
        for (auto kind : group.overlaps) kinds.push_back(toString(kind));
        // Sorted for the same reason: overlaps b and a on a tool T give tapFilter:T(a+b) whichever
        // was found first.
        std::ranges::sort(kinds);
        items.insert(fmt::format("tapFilter:{}({})", group.displayName, fmt::join(kinds, "+")));
    }
    for (const auto& candidate : candidates) addToolItems(candidate, items);
    // A word in place of an empty string, so that a reader can tell a search without matches from
    // a lost value.
    if (items.empty()) return "none";
    return fmt::format("{}", fmt::join(items, ","));
}

std::string CompatibilityDiagnosticRadar::activeEventTapHoldersSummary(std::size_t maxEntries) {
    return activeEventTapHoldersSummary(liveTapsForSummaries(), maxEntries, std::nullopt, GestureConflictDetector::ownPID());
}

// Lists taps with their owner, point, mode, state and event mask, split by semicolons. The limit
// applies to the less important group; the other is printed in full even when it is longer than
// maxEntries.
std::string CompatibilityDiagnosticRadar::activeEventTapHoldersSummary(
    const std::vector<LiveEventTapDescriptor>& liveTaps, std::size_t maxEntries,
    const std::optional<std::vector<RadarCandidate>>& givenCandidates, std::int32_t ownPID) {
    if (liveTaps.empty()) return "none";
    const std::vector<RadarCandidate> candidates = givenCandidates ? *givenCandidates : runningApplicationCandidates();
    // The own taps and every non-system filter always show; foreign listeners and the system's
    // filters fill what room is left.
    std::vector<const LiveEventTapDescriptor*> first, second;
    for (const auto& tap : liveTaps) {
        const bool alwaysListed = (tap.isActiveFilter && !isSystemActiveFilter(tap)) || tap.pid == ownPID;
        (alwaysListed ? first : second).push_back(&tap);
    }
    // The test comes before the subtraction because the sizes are unsigned and would wrap. With a
    // limit of 12 and 3 entries in first, 9 places are left; with 14 in first there are none, and
    // all 14 are still written.
    const std::size_t room = maxEntries > first.size() ? maxEntries - first.size() : 0;
    std::vector<std::string> entries;
    auto describe = [&](const LiveEventTapDescriptor& tap) {
        entries.push_back(fmt::format("{}[pt={},mode={},on={},mask={}]", tapOwnerText(tap, candidates, ownPID),
                                      toString(tap.tapPoint), tap.isActiveFilter ? "filter" : "listen",
                                      boolText(tap.enabled), maskText(tap.eventsOfInterest)));
    };
    // The first group is written before the second, and within each group the order of liveTaps is
    // kept.
    for (const auto* tap : first) describe(*tap);
    for (std::size_t i = 0; i < std::min(room, second.size()); ++i) describe(*second[i]);
    return fmt::format("{}", fmt::join(entries, ";"));
}

// Puts the display count and both summaries on one line. The snapshot and the candidates are taken
// once and passed to both, so the tools and the tap owners describe the same moment.
std::string CompatibilityDiagnosticRadar::compactSessionSummary() {
    const auto services = platform::services();
    const std::size_t displays = services->displays ? services->displays->activeDisplays().size() : 0;
    const auto candidates = runningApplicationCandidates();
    const auto snapshot = GestureConflictDetector::captureLiveEventTapSnapshot(true);
    const std::int32_t own = GestureConflictDetector::ownPID();
    return fmt::format("displays={} coResident=[{}] eventTaps=[{}]", displays,
                       coResidentUtilitiesSummary(snapshot.taps, candidates, std::nullopt, std::nullopt, std::nullopt, own),
                       activeEventTapHoldersSummary(snapshot.taps, 12, candidates, own));
}

DiagnosticsExportEnvironment CompatibilityDiagnosticRadar::exportEnvironment() {
    auto environment = DiagnosticsExportEnvironment::live();
    // The report is captured when the function is called, not when the environment is built, so an
    // export shows the state at that time.
    environment.compatibilityReport = [] { return captureSanitizedReport(true); };
    return environment;
}

// Takes a new tap snapshot, the running applications and both permissions, then leaves the
// formatting to the overload below.
std::string CompatibilityDiagnosticRadar::captureSanitizedReport(bool includeElevatedSurfaces) {
    return captureSanitizedReport(includeElevatedSurfaces, GestureConflictDetector::captureLiveEventTapSnapshot(true),
                                  runningApplicationCandidates(), preflight(platform::PermissionKind::postEvent),
                                  preflight(platform::PermissionKind::listenEvent), GestureConflictDetector::ownPID());
}

// Writes the report line by line in a fixed order. The arguments settle the taps, the candidates
// and the permissions; the display, engine, replay and settings lines are read from the shared
// objects during the call.
std::string CompatibilityDiagnosticRadar::captureSanitizedReport(bool includeElevatedSurfaces,
                                                                 const LiveEventTapSnapshot& tapSnapshot,
                                                                 const std::vector<RadarCandidate>& candidates,
                                                                 bool postEventAccess, bool listenEventAccess,
                                                                 std::int32_t ownPID) {
    const auto services = platform::services();
    std::vector<std::string> lines{"[Compatibility & EventTap Latency Radar]"};

    // The cached snapshots carry the frames, so each display gets a line of its own. When there
    // are none, the display service still supplies the count, or 0 if that service is absent.
    const auto displays = MainThreadUISnapshotCache::shared().displaySnapshots();
    if (!displays.empty()) {
        lines.push_back(fmt::format("displays_count={}", displays.size()));
        for (std::size_t i = 0; i < displays.size(); ++i) {
            const auto& display = displays[i];
            const bool builtIn = services->displays && services->displays->isBuiltIn(display.displayID);
            lines.push_back(fmt::format("  display[{}]: id={} builtin={} x_screen_frame={} work_area={}", i, display.displayID,
                                        boolText(builtIn), rectText(display.quartzFrame),
                                        rectText(display.quartzVisibleFrame)));
        }
    } else {
        lines.push_back(
            fmt::format("displays_count={}", services->displays ? services->displays->activeDisplays().size() : 0));
    }

    const bool running = InputDeliveryController::shared().isActive();
    const auto& engine = EventTapManager::shared();
    const bool receiving = engine.isReceivingEvents();
    const auto recovery = engine.recoveryState();
    // Ready means a snapshot no older than the 0.5 given here, or a frontmost application that is
    // fully excluded, in which case no snapshot is looked for.
    const bool cacheReady = isFrontmostAppFullyExcluded() || InputWindowCache::shared().cachedSnapshot(true, 0.5) != nullptr;
    const bool popUp = engine.popUpMenuActive();
    lines.push_back(fmt::format("engine: running={} receiving={} recovering={} recoveries={} cacheReady={} "
                                "activePopUpMenu={} postEventAccess={} listenEventAccess={}",
                                boolText(running), boolText(receiving), boolText(recovery.isRecovering),
                                recovery.recoveryCount, boolText(cacheReady), boolText(popUp), boolText(postEventAccess),
                                boolText(listenEventAccess)));
    // Whether replayed clicks came back through the tap.
    lines.push_back(ClickReplayLoopbackTracker::shared().diagnosticsLine());

    // Copied in one go, so that the values on the switches line belong to the same configuration
    // even if the settings change meanwhile.
    const GeneralSettings general = ConfigManager::shared().config().general;
    lines.push_back(fmt::format("switches: trigger={} snap={} autoFocusClose={} clickCoach={} keyLearn={} smoothScroll={} "
                                "invertScroll={} gameCADGuard={} ignoredApps={}",
                                toString(general.triggerButton), boolText(general.enableWindowSnapping),
                                boolText(general.enableAutoFocusOnWindowClose), boolText(general.enablePassiveClickCoach),
                                boolText(general.enableKeyboardShortcutLearning),
                                boolText(general.enableSmoothMouseScrolling), boolText(general.invertMouseScrollDirection),
                                boolText(general.enableBuiltInGameAndCADProtection),
                                general.ignoredBundleIdentifiers.size()));

    // The candidates and taps of this report are handed on, while the trigger, scroll and
    // side-button settings are left for the summary to read.
    lines.push_back("co_resident_tools: " + coResidentUtilitiesSummary(tapSnapshot.taps, candidates, std::nullopt,
                                                                       std::nullopt, std::nullopt, ownPID));

    if (!tapSnapshot.taps.empty()) {
        // The first number is how many taps are listed below, the second is the total that the
        // snapshot reports.
        lines.push_back(fmt::format("system_event_taps_count={} (total={})", tapSnapshot.taps.size(), tapSnapshot.totalCount));
        lines.push_back("  (note: the X server shows no other program's input taps; these are this program's own, over XInput 2. "
                        "Latency is unknown where the tap list reports none)");
        for (const auto& tap : tapSnapshot.taps) {
            // One value above zero is enough to count as measured. With all three at zero the line
            // says unknown, so that a missing measurement is not read as a latency of 0 ms.
            const bool timed = tap.minUsecLatency > 0 || tap.avgUsecLatency > 0 || tap.maxUsecLatency > 0;
            lines.push_back(fmt::format("  tap[id={}]: owner={} pid={} point={} mode={} enabled={} mask=0x{:x} latencyMs={}",
                                        tap.tapID, tapOwnerText(tap, candidates, ownPID), tap.pid, toString(tap.tapPoint),
                                        tap.isActiveFilter ? "activeFilter" : "listenOnly", boolText(tap.enabled), tap.eventsOfInterest,
                                        timed ? fmt::format("{:.2f}/{:.2f}/{:.2f}", tap.minUsecLatency / 1000.0,
                                                            tap.avgUsecLatency / 1000.0, tap.maxUsecLatency / 1000.0)
                                              : std::string("unknown")));
        }
    } else {
        lines.push_back("system_event_taps_count=0");
    }

    // Test processes skip this part, which would otherwise vary with the windows open on the
    // machine.
    if (includeElevatedSurfaces && !RuntimeStorage::isTestProcess()) {
        std::vector<platform::WindowRow> windows;
        // A cached snapshot saves a query to the window server. With neither a snapshot nor a
        // server the list stays empty and the section reports a count of 0.
        if (auto cached = cachedInputWindows()) {
            windows = std::move(*cached);
        } else if (services->windowServer) {
            windows = services->windowServer->windowList(platform::WindowListOption::onScreenOnly |
                                                         platform::WindowListOption::excludeDesktopElements);
        }
        for (auto& line : elevatedSurfaceLines(windows, candidates, ownPID)) lines.push_back(std::move(line));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

// Lists the windows that lie outside layer 0, with their owner and frame. The window rows are
// passed in, so the choice of rows and their format do not depend on where the list came from.
std::vector<std::string> CompatibilityDiagnosticRadar::elevatedSurfaceLines(const std::vector<platform::WindowRow>& windows,
                                                                            const std::vector<RadarCandidate>& candidates,
                                                                            std::int32_t ownPID) {
    constexpr std::size_t maxSurfaces = 20;
    std::vector<std::string> surfaces;
    // Reads a numeric field from a row. An absent key and a boolean value both give an empty
    // optional, so neither can pass for a layer, a window number or a pid.
    auto number = [](const platform::WindowRow& row, const char* key) -> std::optional<double> {
        const auto it = row.find(key);
        if (it == row.end() || it->second.isBoolean()) return std::nullopt;
        return it->second.asNumber();
    };
    for (const auto& window : windows) {
        // The limit counts accepted surfaces, not rows looked at: 50 ordinary windows in front of
        // one raised window do not hide it.
        if (surfaces.size() == maxSurfaces) break;
        const auto layer = number(window, platform::WindowRowKey::layer);
        // Negative layers pass as well as positive ones; a row without a readable layer is
        // dropped.
        if (!layer || *layer == 0) continue;
        const auto id = number(window, platform::WindowRowKey::number);
        const auto pid = number(window, platform::WindowRowKey::ownerPID);
        const auto boundsEntry = window.find(platform::WindowRowKey::bounds);
        const auto bounds = boundsEntry == window.end() ? std::nullopt : boundsEntry->second.asRect();
        // A row needs its number, pid and bounds to be printed. An incomplete one is skipped whole
        // and takes no place in the limit.
        if (!id || !pid || !bounds) continue;
        const auto owner = static_cast<std::int32_t>(*pid);
        surfaces.push_back(fmt::format("  surface[wid={}]: layer={} owner={} pid={} rect={}", static_cast<long long>(*id),
                                       static_cast<long long>(*layer), processIdentity(owner, candidates, ownPID), owner,
                                       rectText(*bounds)));
    }
    // Written after the loop because the count is known only then. It is the number of lines that
    // follow, so it stops at 20 even when more windows would qualify.
    std::vector<std::string> lines{fmt::format("elevated_surfaces_count={}", surfaces.size())};
    lines.insert(lines.end(), surfaces.begin(), surfaces.end());
    return lines;
}

} // namespace morvane
