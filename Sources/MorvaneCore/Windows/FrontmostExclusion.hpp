#pragma once

namespace morvane {

// True when the frontmost application's exclusion policy switches off every exclusion feature.
// Reads the frontmost process from the main-thread snapshot cache off the main thread.
bool isFrontmostAppFullyExcluded();

} // namespace morvane
