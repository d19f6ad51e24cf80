#pragma once

#include "Platform/InputEvent.hpp"
#include "Platform/SystemKey.hpp"

#include <optional>

namespace morvane::platform {

struct SystemKeyPress {
    SystemKey key;
    bool down;
    bool operator==(const SystemKeyPress&) const = default;
};

// The media, volume or brightness key a system-defined event carries: subtype 8, the key in the
// upper 16 bits of the first data word and 0xA (down) or 0xB (up) in its second byte.
std::optional<SystemKeyPress> systemKeyOf(const InputEvent& event);

} // namespace morvane::platform
