/*
 * Chooses the window that focus should move to, and answers which display a point lies on. The
 * scan takes one snapshot and walks its surfaces in the order given, so the first surface that
 * passes the tests wins. It asks the control again after each callback, because a callback may
 * take long enough for the search to be no longer wanted. An empty result stands both for no match
 * and for a search that was cut short.
 */
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// The comparisons are negated so that a NaN size gives 0, just as rectangles that are apart or
// merely touch do.
double overlapArea(const platform::Rect& a, const platform::Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    if (!(w > 0) || !(h > 0)) return 0;
    return w * h;
}

} // namespace

std::optional<FocusRecoveryTarget> FocusCandidateEnvironment::scan(const std::set<std::uint32_t>& excludedWindows,
                                                                   const std::set<platform::ProcessID>& excludedPids,
                                                                   const FocusCandidateEnvironment& env,
                                                                   WindowMutationControl& control) {
    if (!control.isStillValid()) return std::nullopt;
    const auto snapshot = env.snapshot();
    if (!snapshot.surfaces || snapshot.surfaces->size() > maximumSurfaces) return std::nullopt;
    if (!control.isStillValid()) return std::nullopt;
    const auto& surfaces = *snapshot.surfaces;

    // The tests on the surface's own fields and the exclusion sets come first, so the process
    // lookup and the exact test run just for surfaces that could still win. The looked-up process
    // must carry the surface's pid, since it becomes part of the target.
    auto consider = [&](const WindowFocusSurface& s) -> std::optional<FocusRecoveryTarget> {
        if (!(s.pid > 0 && s.id != 0 && s.visible && s.standard && control.isStillValid() && s.pid != env.ownPID)) return std::nullopt;
        if (excludedWindows.contains(s.id) || excludedPids.contains(s.pid)) return std::nullopt;
        const auto process = env.process(s.pid);
        if (!process || process->pid <= 0 || process->pid != s.pid || !process->isValid() || !control.isStillValid())
            return std::nullopt;
        if (!env.eligible(s.pid) || !control.isStillValid()) return std::nullopt;
        if (!env.exact(s.id, *process) || !control.isStillValid()) return std::nullopt;
        return FocusRecoveryTarget{*process, s.id};
    };

    const auto display = env.preferredDisplay;
    // With a usable preferred display the list is walked twice: pass 0 takes surfaces on that
    // display, pass 1 the others, each in snapshot order. Without one, a single pass takes them
    // all.
    const bool twoPasses = display && display->size.width > 0 && display->size.height > 0;
    for (int pass = 0; pass < (twoPasses ? 2 : 1); ++pass) {
        for (const auto& s : surfaces) {
            if (!control.isStillValid()) return std::nullopt;
            if (twoPasses) {
                // The limit is an area: an overlap of 10 by 10 gives 100 and counts as on the
                // display, 9 by 10 gives 90 and does not.
                const bool onDisplay = overlapArea(s.frame, *display) >= preferredOverlap;
                if (onDisplay != (pass == 0)) continue;
            }
            if (auto target = consider(s)) return target;
        }
    }
    return std::nullopt;
}

std::optional<platform::Rect> displayBounds(platform::Point point, const std::vector<platform::Rect>& displays) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    // Closed on every edge, as a point on the right or bottom edge still belongs to the display.
    auto containsClosed = [](const platform::Rect& r, platform::Point p) {
        return !r.isEmpty() && p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
    };
    // Exact containment is tried on all displays before the slack. Otherwise, with displays at x 0
    // to 1000 and 1000 to 2000, a point at x 1001 would fall to the first, whose grown edge
    // reaches 1002.
    for (const auto& r : displays) {
        if (r.contains(point)) return r;
    }
    for (const auto& r : displays) {
        if (containsClosed(r.grown(2), point)) return r;
    }
    return std::nullopt;
}

bool FocusCandidateEnvironment::isEligible(const std::optional<platform::RunningApplication>& app) {
    if (!app) return false;
    if (app->activationPolicy != platform::ActivationPolicy::regular) return false;
    const std::string id = app->bundleIdentifier.value_or("");
    static const std::set<std::string> excludedSystemBundleIdentifiers{"com.apple.Spotlight", "com.apple.controlcenter",
                                                                       "com.apple.notificationcenterui"};
    if (excludedSystemBundleIdentifiers.contains(id)) return false;
    // A substring test, so longer identifiers that contain this text are refused as well.
    if (id.find("com.raycast") != std::string::npos) return false;
    if (id.find("com.runningwithcrayons.Alfred") != std::string::npos) return false;
    return true;
}

} // namespace morvane
