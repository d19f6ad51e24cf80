#pragma once

#include "Platform/Geometry.hpp"

#include <cstdint>
#include <span>

namespace morvane {

// Draws a stroke's trail from the thread that reads its moves, as they come, so the main thread
// need not be woken for every frame of it. strokeMoved() is called only on that thread and never
// blocks.
class GestureTrailSink {
public:
    virtual ~GestureTrailSink() = default;
    // The stroke `revision` so far (its whole list, in screen coordinates). Whether the sink drew
    // it: the main thread's own frames of the trail may then come less often.
    virtual bool strokeMoved(std::uint64_t revision, std::span<const platform::Point> points) = 0;
    // On the main thread: whether the stroke its window handed over is drawn here as it goes on
    // from `newest`, its newest point so far (the main thread then needs no frames of its own for
    // the moves after it).
    virtual bool drawsFrom(platform::Point newest) const {
        (void)newest;
        return false;
    }
};

} // namespace morvane
