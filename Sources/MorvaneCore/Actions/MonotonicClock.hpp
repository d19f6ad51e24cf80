#pragma once

namespace morvane {

// Seconds elapsed on the continuous monotonic clock (it keeps advancing while the machine
// sleeps) since the first call in this process, which answers about 0. Thread-safe.
double monotonicNowSeconds();

} // namespace morvane
