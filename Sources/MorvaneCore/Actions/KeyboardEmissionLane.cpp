/*
 * Serialises keyboard emissions through one semaphore, which waiters poll if they can be called
 * off.
 */
#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"

#include "Platform/Host/MainLoop.hpp"

namespace morvane {

KeyboardEmissionLane& KeyboardEmissionLane::shared() {
    // Never deleted, so a hold that ends late in process exit still has a lane to release.
    static KeyboardEmissionLane* lane = new KeyboardEmissionLane();
    return *lane;
}

bool KeyboardEmissionLane::acquire(const std::function<bool()>& keepWaiting) {
    if (platform::MainLoop::isMainThread()) return available.tryWait();
    if (!keepWaiting) {
        available.wait();
        return true;
    }
    for (;;) {
        if (available.tryWait()) return true;
        if (!keepWaiting()) return false;
        if (available.wait(0.020)) return true;
    }
}

} // namespace morvane
