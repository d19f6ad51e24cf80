#pragma once

#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <functional>

namespace morvane {

// What the engine does with one tapped event: pass it on (as it came, or rewritten in place), or
// swallow it.
enum class TapDecision : std::uint8_t { pass, swallow };

// Decides one event on the tap thread. The handler may rewrite `event` in place (an adjusted
// pointer move, or a replacement such as an inverted wheel step) and answers whether it passes.
using EventTapHandler = std::function<TapDecision(platform::InputEventType type, platform::InputEvent& event)>;

// One installed tap, as the manager drives it. Copies drive the same tap.
struct EventTapConnection {
    // True while the tap exists and is enabled.
    std::function<bool()> enabled;
    // Enables or disables it; nothing once it is gone.
    std::function<void(bool)> enable;
    // Tears it down (disables, removes, stops the snapshot cache's observation for its token).
    std::function<void()> invalidate;
    // The tap's session token (never 0).
    std::uint64_t sessionToken = 0;
};

// Every created tap is numbered; zero is skipped when the counter wraps. Thread-safe.
std::uint64_t nextEventTapSessionToken();
// For tests of the wrap-around: the counter's next draw follows `value`.
void setEventTapSessionTokenCounterForTesting(std::uint64_t value);

} // namespace morvane
