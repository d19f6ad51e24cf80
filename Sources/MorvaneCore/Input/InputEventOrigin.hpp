#pragma once

#include <cstdint>
#include <optional>

namespace morvane {

// Where a tapped event came from, as far as the engine can tell.
struct InputEventOrigin {
    // True when the event carries a hardware device's sender identity, false when it carries
    // none, empty when the backend cannot tell.
    std::optional<bool> hasHardwareIdentity;
    // The event's source process id field (0 when none).
    std::int64_t sourcePID = 0;
    // The event's source user-data field; our own synthetic events carry the MORV tag there.
    std::int64_t tag = 0;
    bool operator==(const InputEventOrigin&) const = default;
};

} // namespace morvane
