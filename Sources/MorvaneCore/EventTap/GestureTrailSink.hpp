#pragma once

#include "Platform/Geometry.hpp"

#include <cstdint>
#include <span>

namespace morvane {

// Draws a stroke's trail from the thread that reads its moves, as they come, so the main thread
// need not be woken for every frame of it. Called only on that thread; it never blocks.
class GestureTrailSink {
public:
    virtual ~GestureTrailSink() = default;
    // The stroke `revision` so far (its whole list, in screen coordinates). Whether the sink drew
    // it: the main thread's own frames of the trail may then come less often.
    virtual bool strokeMoved(std::uint64_t revision, std::span<const platform::Point> points) = 0;
};

} // namespace morvane
