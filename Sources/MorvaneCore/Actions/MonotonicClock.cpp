#include "MorvaneCore/Actions/MonotonicClock.hpp"

#include "Platform/Host/Clock.hpp"

namespace morvane {

double monotonicNowSeconds() {
    static const double reference = platform::clock().continuous();
    return platform::clock().continuous() - reference;
}

} // namespace morvane
