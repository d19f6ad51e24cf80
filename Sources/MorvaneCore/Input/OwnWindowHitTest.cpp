/*
 * Decides whether a mouse press lands on one of the program's own windows, trying the strongest
 * evidence first. The window number in the event comes before the known recipient, then own frames
 * under the point, then the snapshot's pointer hit and its row order, and plain geometry last.
 * Each stage returns as soon as it can decide, and the word beside the answer names the stage that
 * did. Ignored windows are skipped as evidence at every stage that goes by window number.
 */
#include "MorvaneCore/Input/OwnWindowHitTest.hpp"

#include <cmath>

namespace morvane {

bool OwnWindowHitTest::keepsRow(const platform::WindowRow& row, platform::ProcessID ownPid) const {
    auto numberIt = row.find(platform::WindowRowKey::number);
    auto pidIt = row.find(platform::WindowRowKey::ownerPID);
    // A row that cannot be read is kept, so another program's window is not lost from the order
    // through missing data.
    if (numberIt == row.end() || pidIt == row.end()) return true;
    const auto number = numberIt->second.asNumber();
    const auto pid = pidIt->second.asNumber();
    if (!number || !pid) return true;
    // Converting a double outside the target type's range is undefined behaviour, so such rows
    // leave before the casts below.
    if (*number < 0 || *number > 4294967295.0 || *pid < -2147483648.0 || *pid > 2147483647.0) return true;
    // Both must match: a row with an ignored number but another owner stays.
    return !(static_cast<platform::ProcessID>(*pid) == ownPid && ignoredIDs.contains(static_cast<platform::WindowID>(*number)));
}

std::pair<bool, std::string> OwnWindowHitTest::ownsMouseDown(std::optional<platform::WindowID> eventWindow,
                                                             platform::ProcessID ownPid, const CachedInputWindows* snapshot,
                                                             std::optional<Recipient> recipient,
                                                             std::optional<platform::ProcessID> frontPid,
                                                             platform::Point point) const {
    std::vector<platform::WindowID> hits;
    for (const auto& [id, frame] : interactiveFrames) {
        if (frame.contains(point)) hits.push_back(id);
    }
    const bool anyHit = !hits.empty();

    // Number 0 and ignored windows name no usable target, so those presses fall through to the
    // later stages.
    if (eventWindow && *eventWindow != 0 && !ignoredIDs.contains(*eventWindow)) {
        if (interactiveFrames.contains(*eventWindow)) return {true, "eventWindow"};
        if (recipient && recipient->id == *eventWindow) return {recipient->isOwn, "eventWindow"};
        if (snapshot != nullptr) {
            for (const auto& row : snapshot->rows) {
                if (WindowRowRead::windowNumber(row) != *eventWindow) continue;
                if (auto pid = WindowRowRead::ownerPID(row); pid && *pid > 0) return {*pid == ownPid, "eventWindow"};
                // Only the first row with this number counts; if it has no usable owner, geometry
                // answers below.
                break;
            }
        }
        return {anyHit, "unknownEventWindow"};
    }
    if (recipient && !ignoredIDs.contains(recipient->id)) return {recipient->isOwn, "mouseDownRecipient"};
    if (!anyHit) return {false, "outsideOwnFrames"};
    if (snapshot == nullptr) {
        // With another program in front, an own frame under the point may be covered, so only
        // floating or non-activating windows still count. An unknown front program is treated as
        // our own.
        if (!frontPid || *frontPid == ownPid) return {true, "geometryFallback"};
        for (auto id : hits) {
            if (elevatedOrNonActivatingIDs.contains(id)) return {true, "geometryFallback"};
        }
        return {false, "backgroundOwnFallback"};
    }
    std::vector<platform::WindowRow> candidates;
    if (ignoredIDs.empty()) {
        candidates = snapshot->rows;
    } else {
        for (const auto& row : snapshot->rows) {
            if (keepsRow(row, ownPid)) candidates.push_back(row);
        }
    }
    auto firstContaining = [&](const std::vector<platform::WindowRow>& rows) -> std::optional<WindowServerWindow> {
        for (const auto& row : rows) {
            auto w = WindowServerWindow::fromRow(row, ignoredIDs, ownPid);
            if (w && w->frame.contains(point)) return w;
        }
        return std::nullopt;
    };
    const auto& hit = snapshot->pointerHit;
    // The recorded hit is used only close to where it was taken: from (100, 100), a press at (101,
    // 101) is 1.41 away and passes, while (102, 101) is 2.24 away and does not. The first row
    // containing the point must also agree on window and owner.
    if (hit && std::hypot(point.x - snapshot->point.x, point.y - snapshot->point.y) <= 2.0 && !ignoredIDs.contains(hit->windowID)) {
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
    // An own frame contains the point, as anyHit was checked earlier, and no row contradicted it.
    return {true, "geometryFallback"};
}

} // namespace morvane
