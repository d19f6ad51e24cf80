/*
 * Hands out one process-wide queue that is never deleted, so exit-time destructors cannot
 * invalidate it.
 */
#include "MorvaneCore/Windows/NativeWindowQueue.hpp"

namespace morvane {

platform::SerialQueue& nativeWindowQueue() {
    static auto* queue = new platform::SerialQueue("fenro.window.native");
    return *queue;
}

} // namespace morvane
