#pragma once

#include <cstdint>

namespace morvane::platform {

// Names one registration of an observer so that it can be removed; 0 is no registration.
using ObserverID = std::uint64_t;

} // namespace morvane::platform
