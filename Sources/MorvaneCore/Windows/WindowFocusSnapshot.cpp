/*
 * Turns raw window rows into typed surfaces and judges from a snapshot before and one after an
 * action whether windows really went away. Parsing is all or nothing, because a skipped row could
 * make a window that is still there look closed. A proof is built from the earlier snapshot, which
 * fixes the ids to watch, and is then tested against later ones. An unavailable snapshot never
 * proves anything.
 */
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"

#include <cmath>
#include <limits>

namespace morvane {

namespace {

using platform::WindowRow;
using platform::WindowRowValue;
namespace Key = platform::WindowRowKey;

// A number object that is not a Boolean, with a finite value.
std::optional<double> finiteNumber(const WindowRow& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end()) return std::nullopt;
    const auto number = it->second.asNumber();
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

bool integral(double value) { return value == std::round(value); }

// The upper bound is inclusive. The lower one is exclusive for window numbers and pids, where 0 is
// refused, and inclusive for layers.
std::optional<double> integralIn(const WindowRow& row, const char* key, double low, double high, bool lowExclusive) {
    const auto number = finiteNumber(row, key);
    if (!number || !integral(*number) || *number > high) return std::nullopt;
    if (lowExclusive ? *number <= low : *number < low) return std::nullopt;
    return number;
}

} // namespace

std::optional<std::vector<WindowFocusSurface>> WindowFocusSnapshot::parseSurfaces(
    const std::optional<std::vector<WindowRow>>& rows) {
    if (!rows || rows->size() > 10'000) return std::nullopt;
    std::vector<WindowFocusSurface> surfaces;
    surfaces.reserve(rows->size());
    std::set<std::uint32_t> seen;
    for (const auto& row : *rows) {
        const auto number = integralIn(row, Key::number, 0, 4'294'967'295.0, true);
        if (!number) return std::nullopt;
        const auto pid = integralIn(row, Key::ownerPID, 0, 2'147'483'647.0, true);
        if (!pid) return std::nullopt;
        const auto layer = integralIn(row, Key::layer, -2'147'483'648.0, 2'147'483'647.0, false);
        if (!layer) return std::nullopt;
        const auto alpha = finiteNumber(row, Key::alpha);
        if (!alpha || *alpha < 0 || *alpha > 1) return std::nullopt;
        const auto boundsIt = row.find(Key::bounds);
        if (boundsIt == row.end()) return std::nullopt;
        const auto frame = boundsIt->second.asRect();
        if (!frame) return std::nullopt;
        const double x = frame->origin.x, y = frame->origin.y, w = frame->size.width, h = frame->size.height;
        // The far edges are tested as well, since a finite origin plus a finite size can still
        // overflow to infinity.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) ||
            !std::isfinite(frame->maxX()) || !std::isfinite(frame->maxY()) || w < 0 || h < 0)
            return std::nullopt;
        const auto id = static_cast<std::uint32_t>(*number);
        if (!seen.insert(id).second) return std::nullopt;
        // A row without the on-screen key counts as off screen; only a value of the wrong type
        // rejects the list.
        bool onScreen = false;
        if (const auto it = row.find(Key::isOnscreen); it != row.end()) {
            const auto flag = it->second.asBoolean();
            if (!flag) return std::nullopt;
            onScreen = *flag;
        }
        surfaces.push_back(WindowFocusSurface{
            .id = id,
            .pid = static_cast<platform::ProcessID>(*pid),
            .visible = *alpha > 0.01 && *layer >= 0 && onScreen && w > 0 && h > 0,
            .standard = *layer == 0 && w >= 60 && h >= 60,
            .frame = *frame,
        });
    }
    return surfaces;
}

WindowPresence WindowFocusSnapshot::presence(platform::ProcessID pid, const std::set<std::uint32_t>& excluding) const {
    if (!surfaces) return WindowPresence::unavailable;
    for (const auto& s : *surfaces) {
        if (s.pid == pid && s.visible && !excluding.contains(s.id)) return WindowPresence::visible;
    }
    return WindowPresence::empty;
}

// Gives no proof when the action has nothing to verify: a minimize needs the window visible
// beforehand, while a close only needs it listed under the process.
WindowFocusProof WindowFocusProof::make(WindowActionType action, platform::ProcessID pid, std::optional<std::uint32_t> window,
                                        const WindowFocusSnapshot& before) {
    if (!before.surfaces || pid <= 0) return none();
    const auto& list = *before.surfaces;
    switch (action) {
    case WindowActionType::minimize:
        if (!window || *window == 0) return none();
        for (const auto& s : list) {
            if (s.pid == pid && s.id == *window && s.visible) return minimized(pid, *window);
        }
        return none();
    case WindowActionType::closeWindow:
        if (!window || *window == 0) return none();
        for (const auto& s : list) {
            if (s.pid == pid && s.id == *window) return closed(pid, {*window}, false);
        }
        return none();
    case WindowActionType::closeAll: {
        std::set<std::uint32_t> ids;
        for (const auto& s : list) {
            // Only standard windows are collected by id; other visible surfaces of the process are
            // caught by the presence test when the proof is checked.
            if (s.pid == pid && s.standard) ids.insert(s.id);
        }
        if (ids.empty()) return none();
        return closed(pid, std::move(ids), true);
    }
    default:
        return none();
    }
}

bool WindowFocusProof::isSatisfied(const WindowFocusSnapshot& after, std::optional<platform::Rect> expectedFrame) const {
    if (!after.surfaces) return false;
    const auto& list = *after.surfaces;
    if (const auto* c = std::get_if<Closed>(&value)) {
        if (c->ids.empty()) return false;
        for (const auto& s : list) {
            if (c->ids.contains(s.id)) return false;
        }
        // For a close-all the listed ids being gone is not enough: a visible window that the
        // process opened meanwhile also fails the proof.
        return !c->all || after.presence(c->pid) == WindowPresence::empty;
    }
    if (const auto* m = std::get_if<Minimized>(&value)) {
        for (const auto& s : list) {
            if (s.id != m->id) continue;
            // The same window number under another process is not accepted as the minimized
            // window.
            if (s.pid != m->pid) return false;
            if (!s.visible) return true;
            if (!expectedFrame) return false;
            const double ew = expectedFrame->size.width, eh = expectedFrame->size.height;
            const double sw = s.frame.size.width, sh = s.frame.size.height;
            // With an expected frame of 1000 × 800 the limit is 520,000: a window now 700 × 700
            // (490,000) passes, one of 900 × 600 (540,000) does not.
            return ew > 0 && eh > 0 && sw > 0 && sh > 0 && ew * eh * 0.65 >= sw * sh;
        }
        // A window that has left the list altogether counts as minimized.
        return true;
    }
    return false;
}

} // namespace morvane
