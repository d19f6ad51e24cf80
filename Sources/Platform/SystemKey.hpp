#pragma once

#include <cstdint>

namespace morvane::platform {

// The keys of system-defined key events (media, volume, brightness), by the platform's key-type
// numbers; such an event carries the key in the upper 16 bits of its first data word.
enum class SystemKey : std::int32_t {
    soundUp = 0,
    soundDown = 1,
    brightnessUp = 2,
    brightnessDown = 3,
    mute = 7,
    play = 16,
    next = 17,
    previous = 18,
    fast = 19,
    rewind = 20,
};

} // namespace morvane::platform
