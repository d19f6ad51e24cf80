/*
 * Finds out which process a click belongs to and whether that process has to be left alone.
 * Process names and windows are looked up in cached snapshots first, then in the live workspace or
 * window server when the cache gives no answer. A hit test needs the set of excluded processes
 * beforehand: windowHint builds it and hands it to windowUnderPoint, which walks the windows front
 * to back. Shell and input method surfaces are recognised by one shared test, so element and
 * window lookups agree on them. Missing services and failed reads end in empty results, not
 * errors.
 */
#include "MorvaneCore/ElementReading/ClickedProcesses.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/ElementReading/ElementAttributeReader.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <filesystem>

namespace morvane::UIElementInspector {

namespace {

using platform::ProcessID;

constexpr double snapshotMaxAge = 0.5;
// Both bounds are inclusive: an 80 × 24 window counts, while one of 300 × 20 is passed over as too
// low.
constexpr double minimumWidth = 80;
constexpr double minimumHeight = 24;
constexpr double minimumAlpha = 0.05;
constexpr int processHops = 12;

// Gives 0 when there is no workspace service; liveWindows drops rows with such a pid, so the
// placeholder matches none of them.
ProcessID ownPid() {
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : 0;
}

// Null sends the callers on to liveWindows, whether access was refused or the cache had nothing to
// give.
CachedInputWindowsPtr windowSnapshot() {
    if (isLiveAccessRefused()) return nullptr;
    return InputWindowCache::shared().cachedSnapshot(true, snapshotMaxAge);
}

std::optional<platform::RunningApplication> runningApplication(ProcessID pid) {
    const auto services = platform::services();
    return services->workspace ? services->workspace->application(pid) : std::nullopt;
}

// Bundle identifier and name of a process from the snapshot, else the workspace.
std::pair<std::optional<std::string>, std::optional<std::string>> namesOf(ProcessID pid) {
    // A snapshot wins even when its fields are empty; the workspace is not asked to fill the gaps.
    if (const auto snapshot = processSnapshot(pid)) return {snapshot->bundleIdentifier, snapshot->localizedName};
    if (const auto app = runningApplication(pid)) return {app->bundleIdentifier, app->localizedName};
    return {};
}

bool isShellOrInputMethod(const std::optional<std::string>& bundle, const std::optional<std::string>& name) {
    return SystemShellChrome::isSystemShellChrome(bundle) || InputMethodSurfaceCatalog::isInputMethod(bundle, name);
}

struct ListedWindow {
    ProcessID pid = 0;
    platform::Rect frame;
};

// The live window list, front to back: on-screen, ordinary layer, visible, with owner and bounds.
std::vector<ListedWindow> liveWindows(bool requireNormalLayer) {
    std::vector<ListedWindow> out;
    const auto services = platform::services();
    if (!services->windowServer) return out;
    using namespace platform;
    for (const auto& row : services->windowServer->windowList(WindowListOption::onScreenOnly | WindowListOption::excludeDesktopElements)) {
        const auto find = [&](const char* key) -> const WindowRowValue* {
            const auto it = row.find(key);
            return it == row.end() ? nullptr : &it->second;
        };
        const auto* layer = find(WindowRowKey::layer);
        // A row without a layer is kept, and a layer that does not read as a number counts as 0.
        // Without requireNormalLayer, raised windows stay in the list too.
        if (requireNormalLayer && layer && layer->asNumber().value_or(0) != 0) continue;
        const auto* alpha = find(WindowRowKey::alpha);
        // A missing or unreadable alpha counts as fully opaque, so 0.04 is dropped while 0.05 and
        // an absent value are kept.
        if (alpha && alpha->asNumber().value_or(1) < minimumAlpha) continue;
        const auto* owner = find(WindowRowKey::ownerPID);
        const auto pid = owner ? owner->asNumber() : std::nullopt;
        // Rows without a positive owner are useless to the callers, which compare and return pids.
        if (!pid || *pid <= 0) continue;
        const auto* bounds = find(WindowRowKey::bounds);
        const auto frame = bounds ? bounds->asRect() : std::nullopt;
        if (!frame) continue;
        out.push_back({static_cast<ProcessID>(*pid), *frame});
    }
    return out;
}

bool isLargeEnough(const platform::Rect& frame) { return frame.size.width >= minimumWidth && frame.size.height >= minimumHeight; }

} // namespace

std::set<ProcessID> excludedProcessIdentifiers(const std::optional<std::string>& excludingBundleId) {
    // The program's own pid goes in first, so its windows are excluded even when no bundle is
    // named or no lookup below succeeds.
    std::set<ProcessID> excluded{ownPid()};
    if (!excludingBundleId || excludingBundleId->empty()) return excluded;
    // The program itself is known under whichever of its identifiers a process of it reports
    // (another build, the earlier product line); any other application by its own.
    const bool self = FenroBundleIdentity::isSelfBundleIdentifier(*excludingBundleId, ApplicationIdentity::bundleIdentifier);
    const auto matches = [&](const std::optional<std::string>& bundle) {
        // An exact comparison, case included; a process that reports no bundle identifier compares
        // unequal and stays out of the set.
        if (!self) return bundle == *excludingBundleId;
        return bundle && FenroBundleIdentity::isSelfBundleIdentifier(*bundle, *excludingBundleId);
    };
    auto& cache = MainThreadUISnapshotCache::shared();
    // Once initialized, the cache alone decides, even if it finds no match. Before that the
    // workspace is asked, but only on the main thread; on another thread the set then holds just
    // the own pid.
    if (cache.isInitialized()) {
        for (const auto pid : cache.processIDsWhere([&](const CachedProcessSnapshot& process) { return matches(process.bundleIdentifier); })) {
            excluded.insert(pid);
        }
    } else if (platform::MainLoop::isMainThread()) {
        const auto services = platform::services();
        if (services->workspace) {
            if (!self) {
                for (const auto& app : services->workspace->applications(*excludingBundleId)) excluded.insert(app.pid);
            } else {
                // A lookup by one identifier would miss instances running under another of the
                // program's identifiers, so every running application is tested.
                for (const auto& app : services->workspace->runningApplications()) {
                    if (matches(app.bundleIdentifier)) excluded.insert(app.pid);
                }
            }
        }
    }
    return excluded;
}

bool isIgnoredProcess(ProcessID pid) {
    // An invalid pid or refused access counts as not ignored.
    if (pid <= 0 || isLiveAccessRefused()) return false;
    const auto [bundle, name] = namesOf(pid);
    return isShellOrInputMethod(bundle, name);
}

bool isPointOverExcludedWindow(platform::Point point, const std::set<ProcessID>& excluded) {
    auto& cache = MainThreadUISnapshotCache::shared();
    // With only the program itself excluded, its cached windows are enough and no window list is
    // needed.
    if (excluded.size() == 1 && excluded.contains(ownPid()) && cache.isInitialized()) return cache.containsOwnWindow(point);
    if (const auto snapshot = windowSnapshot()) {
        for (const auto& surface : snapshot->surfacesExcludingPassThrough(point)) {
            // The frontmost surface containing the point decides alone. An excluded window further
            // back is covered there and must not count.
            if (surface.window.frame.contains(point)) return excluded.contains(surface.window.pid);
        }
        return false;
    }
    // Raised layers are included here, unlike in windowUnderPoint, since a floating window of an
    // excluded process also takes the click.
    for (const auto& window : liveWindows(false)) {
        if (window.frame.contains(point)) return excluded.contains(window.pid);
    }
    return false;
}

std::optional<ProcessID> resolveProcessIdentifier(platform::Accessibility& ax, const platform::AccessibilityElement& element,
                                                  std::optional<double> deadline, double timeout) {
    // The element is asked directly first; the climb through its parents is the fallback.
    if (const auto pid = ax.processIdentifier(element); pid && *pid > 0) return *pid;
    const ReadBudget budget{deadline, timeout};
    auto current = element;
    for (int hop = 0; hop < processHops; ++hop) {
        // Checked before every hop, because each one makes several calls to the other application
        // and a slow one could use up the time.
        if (budget.passed()) return std::nullopt;
        const double now = budget.timeoutNow();
        ax.setMessagingTimeout(current, now);
        // During the climb a pid is accepted only from an element whose role is AXApplication;
        // other elements on the way are just steps to their parent.
        if (const auto role = ax.attributeValue(current, "AXRole"); role && role->asString() && *role->asString() == "AXApplication") {
            if (const auto pid = ax.processIdentifier(current); pid && *pid > 0) return *pid;
        }
        const auto parent = ax.attributeValue(current, "AXParent");
        const auto next = parent ? parent->asElement() : std::nullopt;
        if (!next) return std::nullopt;
        // The parent gets its timeout before it is read in the next round.
        ax.setMessagingTimeout(*next, now);
        current = *next;
    }
    return std::nullopt;
}

ApplicationIdentityInfo applicationIdentity(ProcessID pid) {
    // A snapshot without a bundle identifier is not enough, so the workspace gets a chance to
    // supply one. Text fields left empty mean unknown.
    if (const auto snapshot = processSnapshot(pid); snapshot && snapshot->bundleIdentifier && !snapshot->bundleIdentifier->empty()) {
        return {*snapshot->bundleIdentifier, snapshot->localizedName.value_or(""), snapshot->executableName};
    }
    ApplicationIdentityInfo identity;
    if (const auto app = runningApplication(pid)) {
        identity.bundleIdentifier = app->bundleIdentifier.value_or("");
        identity.appName = app->localizedName.value_or("");
        if (app->executablePath) {
            // Only the last path component is kept: "/Applications/Demo.app/Contents/MacOS/Demo"
            // gives "Demo". A path ending in a slash gives an empty name, which is left as none.
            auto name = std::filesystem::path(*app->executablePath).filename().string();
            if (!name.empty()) identity.executableName = std::move(name);
        }
    }
    return identity;
}

bool isIgnoredForInspection(const std::string& bundleIdentifier, const std::string& processName,
                            const std::optional<std::string>& executableName) {
    // This comes before the access check, so shell and input method processes are ignored even
    // while live access is refused; the user's own list is then not consulted.
    if (isShellOrInputMethod(bundleIdentifier, processName)) return true;
    if (isLiveAccessRefused()) return false;
    const auto config = ConfigManager::shared().configSnapshot();
    return config->general.isBundleIgnoredForShortcutLearning(bundleIdentifier, processName,
                                                              executableName ? std::optional<std::string_view>(*executableName) : std::nullopt);
}

std::optional<std::pair<ProcessID, platform::Rect>> windowUnderPoint(platform::Point point, const std::set<ProcessID>& excluded) {
    if (const auto snapshot = windowSnapshot()) {
        for (const auto& surface : snapshot->surfaces(point)) {
            const auto& window = surface.window;
            // Raised or small surfaces are looked through, so the search goes on to the window
            // behind them. A surface without a layer counts as layer 0.
            if (surface.layer.value_or(0) != 0 || !window.frame.contains(point) || !isLargeEnough(window.frame)) continue;
            // Ends the search instead of skipping: the click landed on the excluded window, and
            // going on would credit it to an application hidden behind.
            if (excluded.contains(window.pid)) return std::nullopt;
            if (window.pid > 0) {
                const auto [bundle, name] = namesOf(window.pid);
                // The identifier is trimmed and lowercased before the shell and input method test;
                // a missing one stays missing, and the name can still match.
                const std::optional<std::string> cleaned =
                    bundle ? std::optional<std::string>(ExclusionText::lowercased(UnicodeText::trimmed(*bundle))) : std::nullopt;
                if (isShellOrInputMethod(cleaned, name)) continue;
            }
            return std::pair{window.pid, window.frame};
        }
    }
    // Also reached when a snapshot exists but held no fitting window, so one that the snapshot
    // lacks can still be found.
    for (const auto& window : liveWindows(true)) {
        if (!window.frame.contains(point) || !isLargeEnough(window.frame)) continue;
        if (excluded.contains(window.pid)) return std::nullopt;
        if (isIgnoredProcess(window.pid)) continue;
        return std::pair{window.pid, window.frame};
    }
    return std::nullopt;
}

// The excluded set is rebuilt on each call, so instances started or ended since the last click are
// taken into account as far as the lookup sees them.
std::optional<WindowClickHint> windowHint(platform::Point point, const std::optional<std::string>& excludingBundleId) {
    const auto found = windowUnderPoint(point, excludedProcessIdentifiers(excludingBundleId));
    if (!found) return std::nullopt;
    return WindowClickHint{found->first, found->second, true};
}

} // namespace morvane::UIElementInspector
