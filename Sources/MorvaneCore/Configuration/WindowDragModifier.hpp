#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The modifier combination that turns a drag anywhere inside a window into a move or a resize.
// Flags are the window server's event-flag bits (the same 64-bit mask input events carry).
struct WindowDragModifier {
    enum Value : std::uint8_t { option, command, controlCommand, controlOption, optionCommand, fnGlobe };

    using EventFlags = std::uint64_t;
    static constexpr EventFlags shiftFlag = 0x20000;
    static constexpr EventFlags controlFlag = 0x40000;
    static constexpr EventFlags optionFlag = 0x80000;
    static constexpr EventFlags commandFlag = 0x100000;
    static constexpr EventFlags secondaryFnFlag = 0x800000;
    // Shift, Control, Option and Command together.
    static constexpr EventFlags mainModifiersMask = 0x1E0000;

    constexpr WindowDragModifier(Value v) : value(v) {}
    Value value;

    static const std::array<WindowDragModifier, 6>& allCases();
    std::string_view rawValue() const;
    // Case-sensitive: only the exact raw values are accepted.
    static std::optional<WindowDragModifier> fromRawValue(std::string_view raw);
    std::string_view displayNameKey() const;
    std::string displayName() const;

    EventFlags requiredCGFlags() const;
    std::string_view shortSymbol() const;

    // A left-button drag with these flags moves the window.
    bool matchesMoveFlags(EventFlags flags) const;
    // A right-button drag with these flags resizes the window (the same test as a move).
    bool matchesResizeRightDragFlags(EventFlags flags) const;
    // A left-button drag with the modifier plus Shift resizes the window.
    bool matchesResizeShiftLeftDragFlags(EventFlags flags) const;
    // The flags with the modifier's bits (and Shift, when asked) removed.
    EventFlags scrubbedEventFlags(EventFlags flags, bool removingShift) const;
    bool conflictsWithGestureTrigger(TriggerButtonType trigger) const;

    constexpr bool operator==(const WindowDragModifier&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::WindowDragModifier> {
    std::size_t operator()(morvane::WindowDragModifier modifier) const noexcept { return modifier.value; }
};
