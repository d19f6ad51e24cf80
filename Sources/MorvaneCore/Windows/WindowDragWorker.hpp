#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>

namespace morvane {

// Applies the frames a window-anywhere drag asks for, off the tap thread.
class WindowDragWorker {
public:
    enum class OperationKind { move, resize, restoreExact };

    struct FrameRequest {
        UUID sessionID;
        std::uint32_t windowID = 0;
        std::int32_t pid = 0;
        platform::Rect initialFrame;
        platform::Rect targetFrame;
        OperationKind kind = OperationKind::move;
        bool isFinalCommit = false;
        bool operator==(const FrameRequest&) const = default;
    };
};

} // namespace morvane
