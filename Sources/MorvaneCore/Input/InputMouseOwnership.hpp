#pragma once

#include "Platform/InputEvent.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace morvane {

// The mouse buttons whose press the engine took over, so that the rest of each press (drags and
// the release) is swallowed too, and a release that never came does not keep a button captured.
// Buttons are 0 to 31; the sets are bit masks and the maps fixed arrays, so nothing allocates.
// Changed only on the tap thread under the tap manager's state lock.
struct InputMouseOwnership {
    static constexpr std::uint32_t buttonCount = 32;
    // After this long without a check a suppression is re-tested against the physical button.
    static constexpr double recheckAfter = 0.5;
    // A stale suppression older than this no longer swallows its late release.
    static constexpr double staleReleaseWindow = 10.0;

    std::uint32_t held = 0;
    std::uint32_t suppressed = 0;
    // Uptime when the button was suppressed or last found still pressed (valid with the bit).
    std::array<double, buttonCount> timestamps{};
    std::uint32_t hasTimestamp = 0;
    // Event timestamp of the button's last press (0: none).
    std::array<std::uint64_t, buttonCount> pressTimestamps{};

    // The button an event of `type` is about: 0 left, 1 right, the button number field for the
    // other-mouse types when below 32; none for every other type.
    static std::optional<std::uint32_t> button(platform::InputEventType type, std::int64_t buttonNumberField);

    bool isHeld(std::uint32_t button) const { return button < buttonCount && (held >> button & 1u); }
    bool isSuppressed(std::uint32_t button) const { return button < buttonCount && (suppressed >> button & 1u); }
    bool hasHeldButtons() const { return held != 0; }
    std::optional<double> timestamp(std::uint32_t button) const;
    std::optional<std::uint64_t> pressTimestamp(std::uint32_t button) const;

    // A press of the button arrived: fresh state, remembering its timestamp when non-zero.
    void notePress(std::uint32_t button, std::uint64_t eventTimestamp);
    // The engine takes the press; with `suppress` its remaining events are swallowed.
    void claim(std::uint32_t button, bool suppress, double now);
    void suppressHeldButtons(double now);
    // Whether this event of a suppressed button is swallowed (an up also ends the ownership).
    // A suppression unchecked for 0.5 s is re-tested with `isPressed` (absent: not pressed).
    bool consumeSuppressed(std::uint32_t button, bool isUp, const std::function<bool(std::uint32_t)>& isPressed, double now);
    void forget(std::uint32_t button);
    // An event queued before the press the engine holds.
    bool isOlderThanPress(std::uint32_t button, std::uint64_t eventTimestamp) const;
    void removeAll() { *this = InputMouseOwnership{}; }

    bool operator==(const InputMouseOwnership&) const = default;
};

} // namespace morvane
