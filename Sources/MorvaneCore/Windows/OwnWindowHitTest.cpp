/*
 * Judges a press by trying evidence in a fixed order: the window the event names, the recorded
 * recipient, the own frames under the point, then the snapshot's rows, first through its stored
 * hit and last through their order. The first source that can answer ends the search, and its name
 * is returned as the reason. keepsRow strips the ignored own windows from the rows before
 * PointerWindowIdentity filters them, so both snapshot passes start from the same list.
 */
#include "MorvaneCore/Windows/OwnWindowHitTest.hpp"

#include <cmath>
#include <set>

namespace morvane::OwnWindowHitTest {

bool keepsRow(const platform::WindowRow& row, std::int64_t ownPid, const std::unordered_set<std::uint32_t>& ignored) {
    auto numberIt = row.find(platform::WindowRowKey::number);
    auto pidIt = row.find(platform::WindowRowKey::ownerPID);
    if (numberIt == row.end() || pidIt == row.end()) return true;
    const auto number = numberIt->second.asNumber();
    const auto pid = pidIt->second.asNumber();
    if (!number || !pid) return true;
    // The range is checked before the casts because converting an out-of-range floating-point
    // value to an integer is undefined behaviour. A window number of 4294967296, for example,
    // keeps its row.
    if (*number < 0 || *number > 4294967295.0 || *pid < -2147483648.0 || *pid > 2147483647.0) return true;
    return !(static_cast<std::int64_t>(*pid) == ownPid && ignored.contains(static_cast<std::uint32_t>(*number)));
}

Result evaluate(std::optional<std::uint32_t> eventWindow, std::int64_t ownPid, const CachedInputWindows* snapshot,
                const std::optional<Recipient>& recipient, std::optional<std::int32_t> frontPid,
                const std::unordered_map<std::uint32_t, platform::Rect>& ownFrames, platform::Point point,
                const std::unordered_set<std::uint32_t>& ignored, const std::unordered_set<std::uint32_t>& elevated) {
    std::vector<std::uint32_t> hits;
    for (const auto& [id, frame] : ownFrames) {
        if (frame.contains(point)) hits.push_back(id);
    }
    const bool anyHit = !hits.empty();

    if (eventWindow && *eventWindow != 0 && !ignored.contains(*eventWindow)) {
        if (ownFrames.contains(*eventWindow)) return {true, "eventWindow"};
        if (recipient && recipient->id == *eventWindow) return {recipient->isOwn, "eventWindow"};
        if (snapshot != nullptr) {
            for (const auto& row : snapshot->rows) {
                // The first row with this number decides. Without a positive owner pid the search
                // stops, and the own frames under the point answer instead.
                if (WindowRowRead::windowNumber(row) != *eventWindow) continue;
                if (auto pid = WindowRowRead::ownerPID(row); pid && *pid > 0) return {*pid == ownPid, "eventWindow"};
                break;
            }
        }
        return {anyHit, "unknownEventWindow"};
    }
    if (recipient && !ignored.contains(recipient->id)) return {recipient->isOwn, "mouseDownRecipient"};
    if (!anyHit) return {false, "outsideOwnFrames"};
    if (snapshot == nullptr) {
        // Own frames alone cannot show whether another application covers them. With another
        // process in front, a hit therefore counts just when it is an elevated window.
        if (!frontPid || *frontPid == ownPid) return {true, "geometryFallback"};
        for (auto id : hits) {
            if (elevated.contains(id)) return {true, "geometryFallback"};
        }
        return {false, "backgroundOwnFallback"};
    }
    std::vector<platform::WindowRow> candidates;
    for (const auto& row : snapshot->rows) {
        if (ignored.empty() || keepsRow(row, ownPid, ignored)) candidates.push_back(row);
    }
    const std::set<platform::WindowID> excluded(ignored.begin(), ignored.end());
    const auto own = static_cast<platform::ProcessID>(ownPid);
    auto firstContaining = [&](const std::vector<platform::WindowRow>& rows) -> std::optional<WindowServerWindow> {
        for (const auto& row : rows) {
            auto w = WindowServerWindow::fromRow(row, excluded, own);
            if (w && w->frame.contains(point)) return w;
        }
        return std::nullopt;
    };
    const auto& hit = snapshot->pointerHit;
    // The stored hit serves a press close to where it was sampled: from (100, 100), a press at
    // (101, 101) is about 1.41 away and passes, while (102, 101) is about 2.24 away and goes on to
    // the window order.
    if (hit && std::hypot(point.x - snapshot->point.x, point.y - snapshot->point.y) <= 2.0 && !ignored.contains(hit->windowID)) {
        if (auto rows = PointerWindowIdentity::interactiveRows(candidates, snapshot->displays, snapshot->knownPassThroughOverlayPIDs,
                                                               snapshot->confirmedPassThroughWindowIDs, hit, true, point)) {
            if (auto w = firstContaining(*rows); w && w->id == hit->windowID && w->pid == hit->pid) {
                return {hit->pid == ownPid, "pointerHit"};
            }
        }
    }
    if (auto rows = PointerWindowIdentity::interactiveRows(candidates, snapshot->displays, snapshot->knownPassThroughOverlayPIDs,
                                                           snapshot->confirmedPassThroughWindowIDs, std::nullopt, true, point)) {
        if (auto w = firstContaining(*rows)) return {w->pid == ownPid, "windowOrder"};
    }
    // Reached when no filtered row contains the point although an own frame does.
    return {true, "geometryFallback"};
}

} // namespace morvane::OwnWindowHitTest
