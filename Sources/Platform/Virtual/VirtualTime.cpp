/*
 * Passes a wait by advancing the installed clock if it is virtual, and by sleeping otherwise.
 */
#include "Platform/Virtual/VirtualTime.hpp"

#include "Platform/Host/Clock.hpp"

#include <chrono>
#include <cmath>
#include <thread>

namespace morvane::platform {

void spendTime(double seconds) {
    // The negated comparison also catches NaN, which would pass a plain `seconds <= 0` test.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    const auto installed = sharedClock();
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(installed.get())) {
        virtualClock->advance(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace morvane::platform
