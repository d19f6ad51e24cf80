/*
 * Decodes a system-defined event into a key and its direction, or nothing if the subtype or the
 * state byte does not match.
 */
#include "Platform/Virtual/VirtualSystemKeys.hpp"

namespace morvane::platform {

std::optional<SystemKeyPress> systemKeyOf(const InputEvent& event) {
    constexpr std::int64_t auxiliaryControlButtons = 8;
    if (event.type != InputEventType::systemDefined ||
        event.integerField(EventField::systemDefinedSubtype) != auxiliaryControlButtons)
        return std::nullopt;
    const std::int64_t data1 = event.integerField(EventField::systemDefinedData1);
    // For example, 0x00100A00 gives state 0xA (down) and key 0x10.
    const auto state = (data1 >> 8) & 0xFF;
    if (state != 0xA && state != 0xB) return std::nullopt;
    return SystemKeyPress{static_cast<SystemKey>((data1 >> 16) & 0xFFFF), state == 0xA};
}

} // namespace morvane::platform
