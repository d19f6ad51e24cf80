#include "MorvaneCore/Input/OwnWindowHitTest.hpp"

#include "MorvaneCore/Input/InputWindowRow.hpp"

namespace morvane::OwnWindowHitTest {

Result evaluate(std::optional<std::uint32_t> eventWindow, std::int64_t ownPid, const std::optional<CachedInputWindows>& snapshot,
                const std::optional<Recipient>& recipient, std::optional<std::int32_t> frontPid,
                const std::unordered_map<std::uint32_t, platform::Rect>& ownFrames, platform::Point point,
                const std::unordered_set<std::uint32_t>& ignored, const std::unordered_set<std::uint32_t>& elevated) {
    // The window server's own routing, sampled just before, is the best answer.
    if (recipient) return {recipient->isOwn, "recipient"};
    if (eventWindow && *eventWindow != 0 && !ignored.contains(*eventWindow)) {
        if (ownFrames.contains(*eventWindow)) return {true, "eventWindow"};
    }
    std::optional<std::uint32_t> hit;
    for (const auto& [id, frame] : ownFrames) {
        if (frame.contains(point)) {
            hit = id;
            if (elevated.contains(id)) return {true, "elevated"};
        }
    }
    if (!hit) return {false, "noOwnWindow"};
    if (snapshot) {
        // The frontmost window of the list at the point decides; ours that ignore clicks do not.
        for (const auto& raw : snapshot->windows) {
            const auto row = InputWindowRow::of(raw);
            if (!row || !row->frame.contains(point) || ignored.contains(row->id)) continue;
            return row->pid == ownPid ? Result{true, "snapshot"} : Result{false, "covered"};
        }
    }
    if (frontPid && *frontPid == ownPid) return {true, "frontmost"};
    return {true, "frame"};
}

} // namespace morvane::OwnWindowHitTest
