#pragma once

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Input/InputEventOrigin.hpp"
#include "Platform/InputEvent.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace morvane {

// The guard's answer on one incoming event.
enum class InputFeedbackVerdict { userInput, notUserInput, flood };

// Keeps the engine from reacting to software-posted input (its own above all) and notices floods
// of presses or wheel steps whose origin cannot be told. Changed only on the tap thread under the
// tap manager's state lock; no lock of its own, and no allocation.
struct InputFeedbackGuard {
    struct Bucket {
        // Start of the current one-second window (seconds on the caller's clock).
        double started = 0;
        int count = 0;
        bool operator==(const Bucket&) const = default;
    };

    // One bucket per mouse button (0 to 31) and one for wheel steps.
    static constexpr std::uint32_t wheelKey = 32;
    static constexpr int pressLimit = 12;
    static constexpr int wheelLimit = 250;

    std::array<std::optional<Bucket>, 33> buckets{};
    // Our own process id; no own-pid check when 0 or less.
    std::int64_t ownPID = 0;

    // The tag the program writes into every event it posts: MORV.
    static constexpr std::int64_t syntheticEventTag = KeySimulation::syntheticEventTag;

    InputFeedbackVerdict evaluate(platform::InputEventType type, std::optional<std::uint32_t> button, bool continuous,
                                  const InputEventOrigin& origin, double now);
    void resetBuckets() { buckets.fill(std::nullopt); }

    bool operator==(const InputFeedbackGuard&) const = default;
};

} // namespace morvane
