#include "MorvaneCore/Input/InputRecoveryBackoff.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

double InputRecoveryBackoff::nextDelay(double now) {
    if (lastFailure && (now < *lastFailure || now - *lastFailure >= quietReset)) failures = 0;
    lastFailure = now;
    failures = std::min(failures + 1, maximumFailures);
    return std::min(0.25 * std::ldexp(1.0, failures - 1), 8.0);
}

} // namespace morvane
