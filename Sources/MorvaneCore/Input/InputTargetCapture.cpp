#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Input/InputTargetProbes.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"
#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace morvane::InputDeliveryNative {
namespace {

constexpr std::string_view category = "InputCapture";
constexpr double freshAge = 0.5;
constexpr double shortcutAge = 2.0;
constexpr double vacancyWindow = 1.5;

using platform::Point;

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::optional<FocusRecoveryProcess> identityOf(const CachedProcessSnapshot& snapshot) {
    if (snapshot.pid < 1 || snapshot.isTerminated || !snapshot.launchTimeInterval) return std::nullopt;
    FocusRecoveryProcess p{snapshot.pid, *snapshot.launchTimeInterval};
    if (!p.isValid()) return std::nullopt;
    return p;
}

std::optional<FocusRecoveryProcess> identityOf(const std::optional<CachedProcessSnapshot>& snapshot) {
    if (!snapshot) return std::nullopt;
    return identityOf(*snapshot);
}

// The identity of a pid's process record, read in place.
std::optional<FocusRecoveryProcess> identityOfProcess(platform::ProcessID pid) {
    std::optional<FocusRecoveryProcess> identity;
    readProcessSnapshot(pid, [&](const CachedProcessSnapshot& process) { identity = identityOf(process); });
    return identity;
}

bool sameOrRelated(const FocusRecoveryProcess& a, const FocusRecoveryProcess& b) {
    return a == b || ProcessRelationship::isRelated(a.pid, b.pid);
}

std::optional<CachedProcessSnapshot> frontApplication() {
    if (platform::MainLoop::isMainThread()) {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        auto app = services->workspace->frontmostApplication();
        if (!app) return std::nullopt;
        return CachedProcessSnapshot::of(*app);
    }
    const auto front = MainThreadUISnapshotCache::shared().snapshotFrontApp();
    if (front.pid < 1) return std::nullopt;
    if (auto known = MainThreadUISnapshotCache::shared().snapshotProcess(front.pid)) return known;
    return CachedProcessSnapshot{.pid = front.pid, .bundleIdentifier = front.bundleId, .localizedName = front.processName,
                                 .executableName = front.executableName};
}

std::optional<std::string> firstName(const CachedProcessSnapshot& snapshot) {
    if (snapshot.bundleIdentifier) return snapshot.bundleIdentifier;
    if (snapshot.executableName) return snapshot.executableName;
    return snapshot.localizedName;
}

std::optional<std::string> firstName(const std::optional<CachedProcessSnapshot>& snapshot) {
    if (!snapshot) return std::nullopt;
    return firstName(*snapshot);
}

// firstName(frontApplication()), off the main thread without a copy of the front record.
std::optional<std::string> frontApplicationName() {
    if (platform::MainLoop::isMainThread()) return firstName(frontApplication());
    return MainThreadUISnapshotCache::shared().snapshotFrontProcessName();
}

constexpr double idleHoldLimit = 30.0;

// The snapshot no older than `maxAge`; while a read asked for has not come back (a window
// notification cleared the idle hold and forced a read, the pointer did not move), the last good
// answer stands in, so a trigger press in that moment is still captured and checked. Its checks
// are repeated against the fresh snapshot before the action or click runs.
CachedInputWindowsPtr currentSnapshot(double maxAge) {
    return InputWindowCache::shared().currentOrHeldSnapshot(maxAge, idleHoldLimit);
}

CachedInputWindowsPtr snapshotForCapture(std::optional<Point> point) {
    if (auto snapshot = currentSnapshot(freshAge)) return snapshot;
    // The pointer rested past the idle hold: the press reads the window list itself, once.
    if (!point) {
        const auto services = platform::services();
        if (services->inputEvents) point = services->inputEvents->pointerLocation();
    }
    if (point) {
        const auto geometry = MainThreadUISnapshotCache::shared().geometry();
        if (auto snapshot = InputWindowCache::shared().readNow({*point, geometry->displayRects, geometry->ignored})) return snapshot;
    }
    static std::mutex lock;
    static double last = -std::numeric_limits<double>::infinity();
    const double now = platform::clock().uptime();
    bool log = false;
    {
        std::lock_guard guard(lock);
        if (!(last <= now && now - last < 30.0)) {
            last = now;
            log = true;
        }
    }
    if (log) FenroLog::info(category, "capture: no window snapshot younger than 0.5 s; the press is let through unchanged");
    return nullptr;
}

struct Captured {
    FocusRecoveryProcess front;
    std::optional<FocusRecoveryProcess> owner;
    std::optional<FocusRecoveryProcess> activationOwner;
    std::optional<platform::WindowID> window;
    CachedInputWindowsPtr snapshot;
    std::optional<Point> point;
    // The window first hit at the point. It differs from `window` when a small palette was
    // replaced by the application's larger window beneath it; the surface under the point is the
    // palette's, so that is what the surface check compares.
    std::optional<platform::WindowID> surfaceWindow;
    // Until when, and while the session's input counters still read these, the press may report
    // that its window went away.
    double vacancyDeadline = 0;
    std::vector<std::uint32_t> counters;
};

// The checks of one target share what they captured: a target is copied several times a click,
// and each copy of a check then copies a pointer, not the capture.
using CapturedPtr = std::shared_ptr<const Captured>;

bool identitiesCurrent(const Captured& c, std::string_view prefix) {
    const auto front = FocusRecoveryProcess::frontmost();
    const bool frontOK = front && (sameOrRelated(*front, c.front) || (c.owner && sameOrRelated(*front, *c.owner)) ||
                                   (c.activationOwner && sameOrRelated(*front, *c.activationOwner)));
    if (!frontOK) {
        FenroLog::debug(category, fmt::format("{}: front identity changed", prefix));
        return false;
    }
    if (c.owner) {
        const auto now = identityOfProcess(c.owner->pid);
        if (!now || *now != *c.owner) {
            FenroLog::debug(category, fmt::format("{}: owner identity changed", prefix));
            return false;
        }
    }
    return true;
}

std::function<bool()> currentCheck(CapturedPtr captured) {
    return [captured = std::move(captured)] {
        const Captured& c = *captured;
        if (!identitiesCurrent(c, "current")) return false;
        if (!c.window) return true;
        const auto snapshot = currentSnapshot(freshAge);
        if (!snapshot) return false;
        const auto front = FocusRecoveryProcess::frontmost();
        const FocusRecoveryProcess f = front.value_or(FocusRecoveryProcess{});
        const auto surface = c.surfaceWindow.value_or(*c.window);
        if (!snapshot->isCapturedSurfaceCurrent(*c.snapshot, surface, c.point.value_or(Point{}), !c.point, f.pid, f.launched)) {
            FenroLog::debug(category, "current: captured input surface changed");
            return false;
        }
        return true;
    };
}

std::function<bool()> shortcutCheck(CapturedPtr captured) {
    return [captured = std::move(captured)] {
        const Captured& c = *captured;
        if (!identitiesCurrent(c, "shortcutCurrent")) return false;
        if (!c.window) return true;
        const auto snapshot = currentSnapshot(shortcutAge);
        if (!snapshot) {
            FenroLog::debug(category, "shortcutCurrent: window cache expired");
            return false;
        }
        const auto front = FocusRecoveryProcess::frontmost().value_or(FocusRecoveryProcess{});
        const auto targetPid = c.owner ? c.owner->pid : c.front.pid;
        if (!snapshot->isTargetFamilyFront(*c.snapshot, c.surfaceWindow.value_or(*c.window), targetPid, c.point.value_or(Point{}), !c.point, front.pid,
                                           front.launched)) {
            FenroLog::debug(category, "shortcutCurrent: target app window family changed or occluded");
            return false;
        }
        return true;
    };
}

std::function<bool()> vacancyCheck(CapturedPtr captured) {
    return [captured = std::move(captured)] {
        const Captured& c = *captured;
        if (monotonicNowSeconds() >= c.vacancyDeadline) return false;
        if (sessionInputCounters() != c.counters) return false;
        const auto now = FocusRecoveryProcess::frontmost();
        if (now && (sameOrRelated(*now, c.front) || (c.owner && sameOrRelated(*now, *c.owner)) ||
                    (c.activationOwner && sameOrRelated(*now, *c.activationOwner))))
            return true;
        const auto app = frontApplication();
        return app && app->bundleIdentifier == "com.apple.finder";
    };
}

// The process in front, 0 when the window manager names none; none while that is not known yet
// (the main-thread snapshot not taken).
std::optional<platform::ProcessID> frontPidForDesktop() {
    if (const auto front = FocusRecoveryProcess::frontmost()) return front->pid;
    auto& cache = MainThreadUISnapshotCache::shared();
    if (platform::MainLoop::isMainThread() || (!cache.hasInitializedSnapshot() && RuntimeStorage::isTestProcess())) {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        const auto app = services->workspace->frontmostApplication();
        return app ? app->pid : 0;
    }
    if (!cache.hasInitializedSnapshot()) return std::nullopt;
    return std::max(0, cache.snapshotFrontPID());
}

// No application in front with a window open: none is named, this program is (openbox gives the
// focus to its control window when the last application window closes; its own windows are
// never a stroke's target), or the one still named (the workspace keeps the last application in
// front after its last window closed, even after it quit) has no window left in the snapshot.
// Nothing is then there for a stroke to act on.
bool noApplicationWindowInFront(const CachedInputWindows& snapshot) {
    const auto pid = frontPidForDesktop();
    if (!pid) return false;
    if (*pid < 1) return true;
    const auto services = platform::services();
    if (services->workspace && *pid == services->workspace->currentProcessID()) return true;
    return std::ranges::none_of(snapshot.parsed.get(), [&](const CachedInputWindows::Parsed& entry) { return entry.window.pid == *pid; });
}

// What stands for the front of a desktop target: this process, with its launch time when its
// snapshot has one, else the time of the first desktop capture (compared with nothing real).
std::optional<FocusRecoveryProcess> desktopFront() {
    const auto services = platform::services();
    const platform::ProcessID own = services->workspace ? services->workspace->currentProcessID() : 0;
    if (own < 1) return std::nullopt;
    if (auto known = identityOfProcess(own)) return known;
    static const double since = std::max(1.0, platform::clock().wall());
    return FocusRecoveryProcess{own, since};
}

// The point is on one of this program's own ordinary windows, above whatever the hit would find
// below it (the hit leaves this program's windows out): no other window is the target, and a
// window action acts on this program's window there.
InputDeliveryTarget ownWindowTarget(Point point, const FocusRecoveryProcess& front, const CachedInputWindowsPtr& snapshot, double t,
                                    const std::vector<std::uint32_t>& counters) {
    const auto c = std::make_shared<const Captured>(
        Captured{front, std::nullopt, std::nullopt, std::nullopt, snapshot, std::nullopt, std::nullopt, t + vacancyWindow, counters});
    InputDeliveryTarget target;
    target.front = front;
    target.bundle = frontApplicationName();
    target.point = point;
    target.current = [current = currentCheck(c), point] {
        if (!current()) return false;
        if (MainThreadUISnapshotCache::shared().containsOwnStandardWindow(point)) return true;
        FenroLog::debug(category, "current: this program's window is no longer under the point");
        return false;
    };
    target.shortcutCurrent = shortcutCheck(c);
    target.mayReportVacancy = vacancyCheck(c);
    target.ownWindow = true;
    return target;
}

} // namespace

std::optional<InputDeliveryTarget> capture(std::optional<Point> point) {
    const auto front = FocusRecoveryProcess::frontmost();
    if (!front || (point && !finite(*point))) {
        FenroLog::debug(category, "capture: unavailable front identity");
        return std::nullopt;
    }
    const auto counters = sessionInputCounters();
    const double t = monotonicNowSeconds();
    const auto snapshot = snapshotForCapture(point);
    if (!snapshot) return std::nullopt;
    if (point && MainThreadUISnapshotCache::shared().containsOwnStandardWindow(*point)) return ownWindowTarget(*point, *front, snapshot, t, counters);

    WindowHitResult hit;
    if (!point) {
        hit = windowHit(&snapshot->rows.get(), Point{}, true, *front);
        if (hit.isInvalid()) return std::nullopt;
    } else {
        const auto ranked = snapshot->rankedHit(*point, *front);
        if (ranked) hit = *ranked;
        if (!ranked || hit.isInvalid()) {
            noteUnprovenOverlayPassThrough(*point, snapshot.get());
            return std::nullopt;
        }
    }

    const auto frontName = frontApplicationName();
    const auto* window = hit.window();
    // Held in place, not copied: only the names the target keeps are copied out of it.
    std::shared_ptr<const CachedProcessSnapshot> ownerSnapshot;
    std::optional<std::string> hoveredName;
    if (window != nullptr) {
        ownerSnapshot = heldProcessSnapshot(window->pid);
        hoveredName = ownerSnapshot ? firstName(*ownerSnapshot) : snapshot->ownerName(window->id);
    }

    auto fallback = [&] {
        const auto c = std::make_shared<const Captured>(
            Captured{*front, std::nullopt, std::nullopt, std::nullopt, snapshot, std::nullopt, std::nullopt, t + vacancyWindow, counters});
        InputDeliveryTarget target;
        target.front = *front;
        target.bundle = frontName;
        target.current = currentCheck(c);
        target.shortcutCurrent = shortcutCheck(c);
        target.mayReportVacancy = vacancyCheck(c);
        target.hoveredBundle = hoveredName;
        if (window != nullptr) target.hoveredPID = window->pid;
        target.ownerCanActivate = false;
        return target;
    };

    if (window == nullptr) return fallback();
    const auto owner = ownerSnapshot ? identityOf(*ownerSnapshot) : std::nullopt;
    if (!owner) {
        FenroLog::debug(category, fmt::format("capture: window {} (pid {}) has no GUI owner; fallback to frontmost app target",
                                              window->id, window->pid));
        return fallback();
    }
    const auto& ownerBundle = ownerSnapshot->bundleIdentifier;
    std::optional<std::string> windowOwnerName;
    if (!ownerSnapshot->localizedName) windowOwnerName = snapshot->ownerName(window->id);
    const auto& ownerLabel = ownerSnapshot->localizedName ? ownerSnapshot->localizedName : windowOwnerName;
    const auto layerOf = [&](platform::WindowID id) -> std::optional<int> {
        for (const auto& entry : snapshot->parsed) {
            if (entry.window.id == id) return entry.layer;
        }
        return std::nullopt;
    };
    // A panel, a dock or a notification bubble is no target: the action goes to the application
    // in front, and the panel never takes the focus.
    const bool shell = SystemShellChrome::isSystemShellChrome(ownerBundle) || SystemShellChrome::isShellSurfaceLevel(layerOf(window->id));
    const auto view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
        if (!s) return std::nullopt;
        return std::string_view(*s);
    };
    if (shell || InputMethodSurfaceCatalog::isInputMethod(view(ownerBundle), view(ownerLabel))) {
        FenroLog::debug(category, fmt::format("capture: window {} belongs to {} ({}); fallback to frontmost app target", window->id,
                                              shell ? "shell chrome" : "input method", platform::KnownApplicationNames::ownName(ownerBundle.value_or(""))));
        return fallback();
    }

    platform::WindowID accepted = window->id;
    if (point) {
        const std::optional<int> layer = layerOf(window->id);
        const bool small = window->frame.size.width < 360 && window->frame.size.height < 140;
        if (layer.value_or(0) != 0 || small) {
            for (const auto& entry : snapshot->parsed) {
                if (entry.layer != 0 || entry.window.id == window->id) continue;
                if (entry.window.pid != window->pid && !ProcessRelationship::isRelated(entry.window.pid, window->pid)) continue;
                const auto& f = entry.window.frame;
                if (!f.grown(2).contains(*point)) continue;
                if (f.size.width >= 360 || f.size.height >= 180) {
                    accepted = entry.window.id;
                    break;
                }
            }
        }
    }

    // A process that activates itself is its own activation owner: no second copy of its record.
    const bool activatesItself = isOwnActivationOwner(*ownerSnapshot);
    std::optional<CachedProcessSnapshot> activationOwnerSnap;
    if (!activatesItself) activationOwnerSnap = activationOwnerSnapshot(*ownerSnapshot, front->pid);
    const auto activationOwner = activatesItself ? owner : identityOf(activationOwnerSnap);
    const bool ownerCanActivate = activatesItself || activationOwnerSnap.has_value() ||
                                  ownerSnapshot->activationPolicy == platform::ActivationPolicy::regular ||
                                  ownerSnapshot->activationPolicy == platform::ActivationPolicy::accessory ||
                                  owner->pid == front->pid;

    const auto c = std::make_shared<const Captured>(
        Captured{*front, owner, activationOwner, accepted, snapshot, point, window->id, t + vacancyWindow, counters});
    InputDeliveryTarget target;
    target.front = *front;
    target.bundle = hoveredName ? hoveredName : frontName;
    target.point = point;
    target.window = accepted;
    target.owner = owner;
    target.current = currentCheck(c);
    target.shortcutCurrent = shortcutCheck(c);
    target.frame = window->frame;
    target.mayReportVacancy = vacancyCheck(c);
    target.hoveredBundle = std::move(hoveredName);
    target.hoveredPID = window->pid;
    target.ownerCanActivate = ownerCanActivate;
    return target;
}

std::optional<InputDeliveryTarget> captureDesktop(Point point) {
    if (!finite(point)) return std::nullopt;
    const auto front = desktopFront();
    if (!front) return std::nullopt;
    const auto snapshot = snapshotForCapture(point);
    if (!snapshot || !noApplicationWindowInFront(*snapshot)) return std::nullopt;
    // One of this program's own windows under the point (the settings window, in front): a window
    // action drawn over it acts on it, whatever lies behind it.
    const bool onOwnWindow = MainThreadUISnapshotCache::shared().containsOwnStandardWindow(point);
    // This program's own windows are left out of the hit: over the bare desktop the trail and the
    // badge may lie under the pointer.
    const auto hit = snapshot->rankedHit(point, *front);
    if (!hit || hit->isInvalid()) return std::nullopt;
    if (const auto* window = hit->window(); window && !onOwnWindow) {
        // A window with nothing active under the pointer (openbox gives it the focus on a click):
        // the press goes on to it.
        FenroLog::debug(category, fmt::format("capture: no application window in front, but window {} (pid {}) is under the point",
                                              window->id, window->pid));
        return std::nullopt;
    }
    InputDeliveryTarget target;
    target.front = *front;
    target.point = point;
    // Current while no application window came to the front meanwhile: an action meant for the
    // desktop is not run once a window has taken it.
    target.current = [onOwnWindow, point] {
        const auto now = currentSnapshot(freshAge);
        if (!now || !noApplicationWindowInFront(*now)) {
            FenroLog::debug(category, "current: an application window came to the front over the desktop");
            return false;
        }
        if (onOwnWindow && !MainThreadUISnapshotCache::shared().containsOwnStandardWindow(point)) {
            FenroLog::debug(category, "current: this program's window is no longer under the point");
            return false;
        }
        return true;
    };
    target.shortcutCurrent = target.current;
    target.mayReportVacancy = [] { return false; };
    target.desktop = true;
    target.ownWindow = onOwnWindow;
    return target;
}

std::optional<InputDeliveryTarget> retarget(const InputDeliveryTarget& target) {
    if (!target.window || *target.window == 0) return std::nullopt;
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, freshAge);
    if (!snapshot) return std::nullopt;
    const auto frame = snapshot->windowFrame(*target.window);
    if (!frame || frame->isEmpty()) return std::nullopt;
    std::vector<platform::Rect> visible;
    for (const auto& d : inputDisplayFrames()) visible.push_back(d.visibleFrame);
    for (const auto& p : targetProbePoints(*frame, visible, snapshot->point)) {
        auto candidate = capture(p);
        if (!candidate || candidate->window != target.window || candidate->owner != target.owner) continue;
        const bool frontOK = sameOrRelated(candidate->front, target.front) ||
                             (target.owner && sameOrRelated(candidate->front, *target.owner));
        if (frontOK) return candidate;
    }
    return std::nullopt;
}

std::optional<ProcessDescription> hoveredProcess(Point point) {
    const auto around = pointSurroundings(point, false);
    if (!around) return std::nullopt;
    if (around->onDock) return ProcessDescription{"com.apple.dock", "Dock", "Dock"};
    const auto& snapshot = around->snapshot;
    const auto& front = around->front;
    if (!front || !snapshot) return std::nullopt;
    const auto hit = snapshot->rankedHit(point, *front);
    const auto* window = hit ? hit->window() : nullptr;
    if (window == nullptr) return std::nullopt;
    std::optional<ProcessDescription> described;
    readProcessSnapshot(window->pid, [&](const CachedProcessSnapshot& process) {
        described = ProcessDescription{process.bundleIdentifier, process.localizedName, process.executableName};
    });
    if (described) return described;
    auto name = snapshot->ownerName(window->id);
    if (!name) return std::nullopt;
    return ProcessDescription{std::nullopt, name, name};
}

} // namespace morvane::InputDeliveryNative
