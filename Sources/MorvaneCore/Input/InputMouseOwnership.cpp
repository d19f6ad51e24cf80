#include "MorvaneCore/Input/InputMouseOwnership.hpp"

namespace morvane {

using platform::InputEventType;

std::optional<std::uint32_t> InputMouseOwnership::button(InputEventType type, std::int64_t buttonNumberField) {
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp:
    case InputEventType::leftMouseDragged: return 0u;
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::rightMouseDragged: return 1u;
    case InputEventType::otherMouseDown:
    case InputEventType::otherMouseUp:
    case InputEventType::otherMouseDragged:
        if (buttonNumberField >= 0 && buttonNumberField < buttonCount) return static_cast<std::uint32_t>(buttonNumberField);
        return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<double> InputMouseOwnership::timestamp(std::uint32_t button) const {
    if (button >= buttonCount || !(hasTimestamp >> button & 1u)) return std::nullopt;
    return timestamps[button];
}

std::optional<std::uint64_t> InputMouseOwnership::pressTimestamp(std::uint32_t button) const {
    if (button >= buttonCount || pressTimestamps[button] == 0) return std::nullopt;
    return pressTimestamps[button];
}

void InputMouseOwnership::forget(std::uint32_t button) {
    if (button >= buttonCount) return;
    const std::uint32_t bit = 1u << button;
    held &= ~bit;
    suppressed &= ~bit;
    hasTimestamp &= ~bit;
    timestamps[button] = 0;
    pressTimestamps[button] = 0;
}

void InputMouseOwnership::notePress(std::uint32_t button, std::uint64_t eventTimestamp) {
    if (button >= buttonCount) return;
    forget(button);
    pressTimestamps[button] = eventTimestamp;
}

void InputMouseOwnership::claim(std::uint32_t button, bool suppress, double now) {
    if (button >= buttonCount) return;
    const std::uint32_t bit = 1u << button;
    held |= bit;
    suppressed &= ~bit;
    hasTimestamp &= ~bit;
    if (suppress) {
        suppressed |= bit;
        hasTimestamp |= bit;
        timestamps[button] = now;
    }
}

void InputMouseOwnership::suppressHeldButtons(double now) {
    for (std::uint32_t b = 0; b < buttonCount; ++b) {
        const std::uint32_t bit = 1u << b;
        if ((held & bit) && !(suppressed & bit)) {
            timestamps[b] = now;
            hasTimestamp |= bit;
        }
    }
    suppressed |= held;
}

bool InputMouseOwnership::consumeSuppressed(std::uint32_t button, bool isUp, const std::function<bool(std::uint32_t)>& isPressed,
                                            double now) {
    if (button >= buttonCount) return false;
    if (const auto since = timestamp(button); since && now - *since > recheckAfter) {
        const bool stillDown = isPressed ? isPressed(button) : false;
        if (stillDown) {
            timestamps[button] = now;
        } else {
            const double age = now - *since;
            const bool swallow = isUp && age <= staleReleaseWindow && isSuppressed(button);
            forget(button);
            return swallow;
        }
    }
    if (!isSuppressed(button)) return false;
    if (isUp) forget(button);
    return true;
}

bool InputMouseOwnership::isOlderThanPress(std::uint32_t button, std::uint64_t eventTimestamp) const {
    if (!isHeld(button) || eventTimestamp == 0) return false;
    const auto press = pressTimestamp(button);
    return press && eventTimestamp < *press;
}

} // namespace morvane
